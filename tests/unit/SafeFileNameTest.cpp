// The name a download is saved under, from whatever the server suggested.

#include <gtest/gtest.h>
#include <glib.h>

#include <string>
#include <utility>

#include "SafeFileName.h"

namespace nimbrel {
namespace {

TEST(SafeFileNameTest, KeepsTheNameInItsDirectory) {
    const std::pair<std::string, std::string> cases[] = {
        {"radar.kmz", "radar.kmz"},
        {"../../.bashrc", "bashrc"},
        {"/etc/passwd", "passwd"},
        {"..\\..\\boot.ini", "boot.ini"},
        {".hidden", "hidden"},
        {"...", "download"},
        {"", "download"},
        {"dir/", "download"},
        {"line\nbreak.txt", "line_break.txt"},
        {"trailing. ", "trailing"},
        {"Ni\xc3\xb1o.png", "Ni\xc3\xb1o.png"},
        {std::string(300, 'a') + ".kmz", std::string(251, 'a') + ".kmz"},
    };
    for (const auto& [suggested, safe] : cases) EXPECT_EQ(SafeFileName(suggested), safe) << suggested;
    // Cut on a character boundary: 200 two-byte letters are 400 bytes.
    std::string wide;
    for (int i = 0; i < 200; ++i) wide += "\xc3\xb1";
    const std::string cut = SafeFileName(wide);
    EXPECT_LE(cut.size(), 255u);
    EXPECT_TRUE(g_utf8_validate(cut.c_str(), static_cast<gssize>(cut.size()), nullptr));
}

}  // namespace
}  // namespace nimbrel
