// One zoom level for the window, in the real window: shown for a moment over
// the page when it changes, kept in the state file for the next window, and
// a state file that cannot be used costs the zoom only.

#include <fstream>

#include "WindowFixture.h"

namespace nimbrel::testing {
namespace {

GtkWidget* FindWidget(GtkWidget* root, const std::function<bool(GtkWidget*)>& matches) {
    if (matches(root)) return root;
    for (GtkWidget* child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child))
        if (GtkWidget* found = FindWidget(child, matches)) return found;
    return nullptr;
}

class WindowZoomTest : public WindowTest {
protected:
    GtkWidget* LevelLabel() const {
        return FindWidget(GTK_WIDGET(gtkWindow_), [](GtkWidget* widget) {
            return GTK_IS_LABEL(widget) && gtk_widget_has_css_class(widget, "nimbrel-zoom");
        });
    }
    // The level's label as a person sees it: empty while it is not shown.
    std::string Shown() const {
        GtkWidget* label = LevelLabel();
        if (!label || !gtk_widget_get_mapped(label)) return "";
        return gtk_label_get_text(GTK_LABEL(label));
    }
    double Level() const { return webkit_web_view_get_zoom_level(View()); }
};

TEST_F(WindowZoomTest, TheLevelIsShownForAMomentWhenItChanges) {
    ASSERT_NE(LevelLabel(), nullptr);
    EXPECT_EQ(Shown(), "") << "a level is shown before anything changed";
    Activate("zoom-in");
    EXPECT_DOUBLE_EQ(Level(), 1.1);
    EXPECT_TRUE(RunUntil([&] { return Shown() == "110 %"; }, 2s)) << "shown: \"" << Shown() << "\"";
    Activate("zoom-in");
    EXPECT_TRUE(RunUntil([&] { return Shown() == "120 %"; }, 2s)) << "shown: \"" << Shown() << "\"";
    // It fades, and is gone within a few seconds; the level stays.
    EXPECT_TRUE(RunUntil([&] { return Shown().empty(); }, 5s)) << "still shown: \"" << Shown() << "\"";
    EXPECT_DOUBLE_EQ(Level(), 1.2);
    Activate("zoom-reset");
    EXPECT_TRUE(RunUntil([&] { return Shown() == "100 %"; }, 2s)) << "shown: \"" << Shown() << "\"";
}

// A product chosen and a window started again keep the level.
TEST_F(WindowZoomTest, TheLevelIsKeptForTheNextProductAndTheNextWindow) {
    Activate("zoom-out");
    Activate("zoom-out");
    EXPECT_DOUBLE_EQ(Level(), 0.8);
    EXPECT_EQ(ReadFile(stateFile), "[Window]\nZoom=0.80\n");

    // "Solar", a page of the Volcanos menu.
    Choose("vol4");
    ASSERT_TRUE(WaitForPage(WebAddress("/data/data.html")));
    EXPECT_DOUBLE_EQ(Level(), 0.8);

    CloseWindow();
    ASSERT_NO_FATAL_FAILURE(StartWindow());
    EXPECT_DOUBLE_EQ(Level(), 0.8);
    EXPECT_EQ(Shown(), "") << "the level kept is no change to show";
}

// Whatever is in the state file's place, the window starts at the normal
// size, says nothing in a box, and keeps the next level in a file of its own.
class BadStateFileTest : public WindowZoomTest {
protected:
    void SetUp() override {}
};

TEST_F(BadStateFileTest, CostsTheZoomOnly) {
    const std::filesystem::path file = scratch.Path() / "state" / "nimbrel" / "state.ini";
    struct Case {
        const char* Meaning;
        std::function<void()> Make;
        bool Writable;
    };
    const Case cases[] = {
        {"no level in it", [&] { std::ofstream(file) << "[Window]\nZoom=huge\n"; }, true},
        {"a level far too large", [&] { std::ofstream(file) << "[Window]\nZoom=1e300\n"; }, true},
        {"no key file", [&] { std::ofstream(file) << std::string(3000, '\xff'); }, true},
        {"a directory", [&] { std::filesystem::create_directories(file); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Meaning);
        std::filesystem::remove_all(file.parent_path());
        std::filesystem::create_directories(file.parent_path());
        c.Make();
        ASSERT_NO_FATAL_FAILURE(StartWindow());
        EXPECT_DOUBLE_EQ(Level(), c.Meaning == std::string("a level far too large") ? 3.0 : 1.0);
        EXPECT_TRUE(OpenMessages().empty());
        Activate("zoom-reset");
        Activate("zoom-out");
        EXPECT_DOUBLE_EQ(Level(), 0.9) << "zoom no longer works";
        if (c.Writable) {
            EXPECT_EQ(ReadFile(file), "[Window]\nZoom=0.90\n");
        }
        CloseWindow();
    }
}

}  // namespace
}  // namespace nimbrel::testing
