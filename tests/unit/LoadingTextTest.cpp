#include <gtest/gtest.h>

#include "LoadingText.h"

namespace nimbrel {
namespace {

TEST(LoadingText, NamesTheProductTheHostAndTheWait) {
    struct Case {
        const char* Caption;
        const char* Host;
        int Seconds;
        const char* Text;
    };
    const Case cases[] = {
        {"Radar Mosaic", "radar.weather.gov", 12, "Loading Radar Mosaic from radar.weather.gov\u2026 waiting 12 s"},
        // Captions are shown as listed, but for the blanks some end in.
        {"Weather ", "www.nws.noaa.gov", 2, "Loading Weather from www.nws.noaa.gov\u2026 waiting 2 s"},
        {"", "www.nrao.edu", 59, "Loading the page from www.nrao.edu\u2026 waiting 59 s"},
        {"   ", "127.0.0.1", 3, "Loading the page from 127.0.0.1\u2026 waiting 3 s"},
        {"Fronts", "", 5, "Loading Fronts\u2026 waiting 5 s"},
    };
    for (const Case& c : cases) EXPECT_EQ(LoadingText(c.Caption, c.Host, c.Seconds), c.Text) << c.Caption;
}

}  // namespace
}  // namespace nimbrel
