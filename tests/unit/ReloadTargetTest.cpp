#include <gtest/gtest.h>

#include "ChosenProduct.h"
#include "IdleWatchdog.h"
#include "ReloadTarget.h"

namespace nimbrel {
namespace {

constexpr const char* WarningsPath = "/opt/nimbrel/WeatherWarnings.htm";
constexpr const char* WarningsUri = "file:///opt/nimbrel/WeatherWarnings.htm";
constexpr const char* WaterUri = "file:///opt/nimbrel/WaterWatch.htm";
constexpr const char* Nrao = "https://www.nrao.edu/";
constexpr const char* Naic = "https://www.naic.edu/";

// What the view holds when the idle count runs out, and what the refresh
// then asks for, and when.
TEST(ReloadTarget, TheRefreshReloadsWhatIsOnScreen) {
    using Kind = ReloadTarget::Kind;
    struct Case {
        const char* Name;
        const char* Chosen;  // the product chosen last; none when empty
        HeldPage Held;
        const char* Title;   // the document title the view reported
        int RefreshTick;
        Kind What;
        const char* Uri;
    };
    const Case cases[] = {
        {"the chosen product", Naic, {Naic}, "NAIC", 300, Kind::PageShown, Naic},
        {"a page reached by Back", Naic, {Nrao}, "NRAO", 300, Kind::PageShown, Nrao},
        {"a page reached by Forward", Nrao, {Naic}, "NAIC", 300, Kind::PageShown, Naic},
        {"a page reached by a link", Nrao, {"https://www.nrao.edu/news/"}, "News", 300, Kind::PageShown,
         "https://www.nrao.edu/news/"},
        {"the warnings page reached by a link", WaterUri, {WarningsUri}, WarningsPath, 150, Kind::PageShown,
         WarningsUri},
        {"the warnings page chosen as it is shown", WarningsUri, {WarningsUri}, WarningsPath, 150, Kind::PageShown,
         WarningsUri},
        {"our page in place of the product", Naic, {Naic, true}, "NAIC", 300, Kind::ProductChosen, Naic},
        {"our page in place of a link", Nrao, {"https://www.nrao.edu/news/", true}, "News", 300,
         Kind::ProductChosen, Nrao},
        {"nothing yet", Nrao, {}, "", 300, Kind::ProductChosen, Nrao},
        {"a blank page", Nrao, {"about:blank"}, "", 300, Kind::ProductChosen, Nrao},
        {"nothing, and nothing chosen", "", {}, "", 300, Kind::PageShown, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ChosenProduct chosen;
        if (*c.Chosen) chosen.Chose(c.Chosen);
        IdleWatchdog watchdog(WarningsPath);
        if (*c.Title) watchdog.TitleChange(c.Title);
        int tick = 1;
        while (!watchdog.Tick()) ++tick;
        EXPECT_EQ(tick, c.RefreshTick);
        const ReloadTarget target = WhatReloads(c.Held, chosen);
        EXPECT_EQ(target.What, c.What);
        EXPECT_EQ(target.Uri, c.Uri);
    }
}

}  // namespace
}  // namespace nimbrel
