#include "WindowFixture.h"

namespace nimbrel::testing {
namespace {

// The engine follows GTK's dark preference, and the local pages follow the engine.
class DarkStyleTest : public WindowTest {
protected:
    void TearDown() override {
        SetDark(false);
        WindowTest::TearDown();
    }
    static void SetDark(bool dark) {
        g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark, nullptr);
    }
    std::string Background() { return Evaluate("getComputedStyle(document.body).backgroundColor"); }
};

TEST_F(DarkStyleTest, LocalPagesFollowTheDesktopsPreference) {
    struct Page {
        const char* Entry;  // none: opened by no entry, shown by the refresh's rule alone
        std::string File;
    };
    const Page pages[] = {
        {"MnuDroughtWatch", "DroughtWatch.htm"},
        {"MnuCurrentwaterresourcesconditions", "WaterWatch.htm"},
        {nullptr, "WeatherWarnings.htm"},
    };
    for (const Page& page : pages) {
        SCOPED_TRACE(page.File);
        SetDark(false);
        if (page.Entry) {
            Choose(page.Entry);
        } else {
            webkit_web_view_load_uri(window_->Browser(), FileUri(appDirectory / page.File).c_str());
        }
        ASSERT_TRUE(WaitForPage(FileUri(appDirectory / page.File)));
        EXPECT_EQ(Background(), "rgb(255, 255, 255)");
        // Changed while the page is shown, as a desktop's switch does.
        SetDark(true);
        EXPECT_TRUE(RunUntil([&] { return Background() == "rgb(36, 36, 36)"; })) << Background();
        EXPECT_EQ(Evaluate("getComputedStyle(document.body).color"), "rgb(221, 221, 221)");
        SetDark(false);
        EXPECT_TRUE(RunUntil([&] { return Background() == "rgb(255, 255, 255)"; })) << Background();
    }
}

// A dark theme by name, as older desktops choose one, is a dark preference too.
TEST_F(DarkStyleTest, ADarkThemeByNameCounts) {
    GtkSettings* settings = gtk_settings_get_default();
    g_autofree char* theme = nullptr;
    g_object_get(settings, "gtk-theme-name", &theme, nullptr);
    Choose("MnuDroughtWatch");
    ASSERT_TRUE(WaitForPage(FileUri(appDirectory / "DroughtWatch.htm")));
    g_object_set(settings, "gtk-theme-name", "Adwaita-dark", nullptr);
    EXPECT_TRUE(RunUntil([&] { return Background() == "rgb(36, 36, 36)"; })) << Background();
    g_object_set(settings, "gtk-theme-name", theme, nullptr);
    EXPECT_TRUE(RunUntil([&] { return Background() == "rgb(255, 255, 255)"; })) << Background();
}

}  // namespace
}  // namespace nimbrel::testing
