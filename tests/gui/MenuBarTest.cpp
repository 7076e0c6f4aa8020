// The menu bar as a person meets it on a scaled or a narrow screen: every
// menu reached by the keyboard and by a click on its caption, the window on
// the screen. The display's size and scale come from the test's registration.

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

#include "MenuBar.h"
#include "WindowFixture.h"

// After the test framework: Xlib's macros would clash with its names.
#include <gdk/x11/gdkx.h>
#undef None

namespace nimbrel::testing {
namespace {

void Xdotool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "xdotool");
    CommandOutput(std::move(arguments));
}

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The screen's size in device pixels.
Rect Screen() {
    Rect screen;
    std::istringstream(CommandOutput({"xdotool", "getdisplaygeometry"})) >> screen.width >> screen.height;
    return screen;
}

// The window's client area on the screen in device pixels, from xwininfo's
// "  Absolute upper-left X:  12" lines (xdotool's position counts a
// reparenting window manager's frame twice), and the frame round it.
Rect ClientArea(unsigned long xid) {
    std::map<std::string, int> values;
    std::istringstream lines(CommandOutput({"xwininfo", "-id", std::to_string(xid)}));
    for (std::string line; std::getline(lines, line);)
        if (const auto colon = line.find(':'); colon != std::string::npos)
            values[line.substr(line.find_first_not_of(' '), colon - line.find_first_not_of(' '))] =
                std::atoi(line.c_str() + colon + 1);
    return {values["Absolute upper-left X"], values["Absolute upper-left Y"], values["Width"], values["Height"]};
}

Rect Frame(unsigned long xid) {
    Rect frame = ClientArea(xid);
    // "_NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom"
    const std::string extents = CommandOutput({"xprop", "-id", std::to_string(xid), "_NET_FRAME_EXTENTS"});
    int left = 0, right = 0, top = 0, bottom = 0;
    if (const auto equals = extents.find('='); equals != std::string::npos)
        std::sscanf(extents.c_str() + equals + 1, " %d, %d, %d, %d", &left, &right, &top, &bottom);
    return {frame.x - left, frame.y - top, frame.width + left + right, frame.height + top + bottom};
}

enum class WindowState { Maximized, Normal };

std::string StateName(const ::testing::TestParamInfo<WindowState>& info) {
    return info.param == WindowState::Maximized ? "Maximized" : "Normal";
}

// A freshly started window, maximized as it starts or restored to its normal
// state, focused, with the pointer in the screen's corner.
class MenuBarTest : public WindowTest, public ::testing::WithParamInterface<WindowState> {
protected:
    void SetUp() override {
        if (!GDK_IS_X11_DISPLAY(gdk_display_get_default())) GTEST_SKIP() << "typed and clicked through X11's xdotool";
        WindowTest::SetUp();
        ASSERT_TRUE(RunUntil([&] { return IsMaximized(); }));
        if (GetParam() == WindowState::Normal) {
            gtk_window_unmaximize(window_->Window());
            ASSERT_TRUE(RunUntil([&] { return !IsMaximized(); }));
        }
        ASSERT_TRUE(RunUntil([&] { return gtk_window_is_active(window_->Window()); }));
        RunFor(300ms);
        Xdotool({"mousemove", "0", "0"});
        RunFor(100ms);
    }

    GtkWidget* Bar() const { return gtk_widget_get_first_child(gtk_window_get_child(window_->Window())); }
    unsigned long Xid() const { return XidOf(gtk_native_get_surface(GTK_NATIVE(window_->Window()))); }
    int Scale() const { return gtk_widget_get_scale_factor(GTK_WIDGET(window_->Window())); }

    // One key, as a person types it.
    void Type(const char* key) {
        Xdotool({"key", key});
        RunFor(100ms);
    }

    // The caption's centre on the screen, in device pixels.
    std::pair<int, int> CaptionCentre(int menu) const {
        GtkWidget* caption = MenuBarCaption(Bar(), menu);
        graphene_point_t centre;
        const graphene_point_t middle = GRAPHENE_POINT_INIT(gtk_widget_get_width(caption) / 2.0f,
                                                            gtk_widget_get_height(caption) / 2.0f);
        EXPECT_TRUE(gtk_widget_compute_point(caption, GTK_WIDGET(window_->Window()), &middle, &centre));
        double surfaceX = 0, surfaceY = 0;
        gtk_native_get_surface_transform(GTK_NATIVE(window_->Window()), &surfaceX, &surfaceY);
        const Rect client = ClientArea(Xid());
        return {client.x + static_cast<int>((centre.x + surfaceX) * Scale()),
                client.y + static_cast<int>((centre.y + surfaceY) * Scale())};
    }

    // Menu `menu` is the one open, with its first item focused.
    bool OpensWithFirstItem(int menu) {
        const bool open = RunUntil([&] {
            GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window_->Window()));
            return MenuBarOpenMenu(Bar()) == menu && focus &&
                   gtk_widget_is_ancestor(focus, GTK_WIDGET(MenuBarPopover(Bar(), menu)));
        }, 5s);
        if (!open) return false;
        g_autoptr(GMenuModel) items = g_menu_model_get_item_link(MenuBarModel(Bar()), menu, G_MENU_LINK_SUBMENU);
        g_autofree char* first = nullptr;
        g_menu_model_get_item_attribute(items, 0, G_MENU_ATTRIBUTE_LABEL, "s", &first);
        GObject* focus = G_OBJECT(gtk_root_get_focus(GTK_ROOT(window_->Window())));
        g_autofree char* text = nullptr;
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(focus), "text")) g_object_get(focus, "text", &text, nullptr);
        EXPECT_STREQ(text, first) << "menu " << menu << " opened without its first item focused";
        return true;
    }

    std::string Caption(int menu) const {
        g_autofree char* label = nullptr;
        g_menu_model_get_item_attribute(MenuBarModel(Bar()), menu, G_MENU_ATTRIBUTE_LABEL, "s", &label);
        return label ? label : "";
    }
};

// These screens are narrower than the sixteen captions in one row: the bar
// must have wrapped, or nothing here is being tested. The window, frame and
// all, is on the screen: maximized it fills it; in its normal state it is
// 794 by 548, or as much of that as the screen holds.
TEST_P(MenuBarTest, TheWindowAndEveryCaptionAreOnTheScreen) {
    // A restored window's frame and size settle over a few round trips with
    // the window manager (the frame loses its resize handle once the window
    // is of fixed size, and the window then takes the size that fits): wait
    // until it stands still inside the screen, or the time is up.
    const Rect screen = Screen();
    Rect frame;
    RunUntil([&] {
        const Rect before = Frame(Xid());
        RunFor(200ms);
        frame = Frame(Xid());
        const bool still = before.x == frame.x && before.y == frame.y && before.width == frame.width &&
                           before.height == frame.height;
        return still && frame.x >= 0 && frame.y >= 0 && frame.x + frame.width <= screen.width &&
               frame.y + frame.height <= screen.height;
    }, 10s);
    const int width = gtk_widget_get_width(GTK_WIDGET(window_->Window()));
    const int height = gtk_widget_get_height(GTK_WIDGET(window_->Window()));
    int oneRow = 0;
    gtk_widget_measure(Bar(), GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &oneRow, nullptr, nullptr);
    ASSERT_LT(width, oneRow) << "a window wide enough for one row";
    EXPECT_GE(MenuBarRows(Bar()), 2);

    EXPECT_GE(frame.x, 0);
    EXPECT_GE(frame.y, 0);
    EXPECT_LE(frame.x + frame.width, screen.width) << "wider than the screen";
    EXPECT_LE(frame.y + frame.height, screen.height) << "taller than the screen";
    if (GetParam() == WindowState::Maximized) {
        EXPECT_EQ(frame.width, screen.width);
        EXPECT_EQ(frame.height, screen.height);
    } else {
        // Shrunk to the screen, it loses no more than a few of GTK's pixels
        // (a frame's edges, and their rounding).
        EXPECT_LE(width, 794);
        if (width < 794) {
            EXPECT_GE(frame.width, screen.width - 4 * Scale()) << "narrowed more than the screen needs";
        }
        EXPECT_LE(height, 548);
        if (height < 548) {
            EXPECT_GE(frame.height, screen.height - 4 * Scale()) << "shrunk more than the screen needs";
        }
    }

    for (int menu = 0; menu < MenuBarMenuCount; ++menu) {
        SCOPED_TRACE(Caption(menu));
        graphene_rect_t bounds;
        ASSERT_TRUE(gtk_widget_compute_bounds(MenuBarCaption(Bar(), menu), GTK_WIDGET(window_->Window()), &bounds));
        EXPECT_GE(bounds.origin.x, 0);
        EXPECT_LE(bounds.origin.x + bounds.size.width, width);
        EXPECT_GT(bounds.size.width, 0);
        const auto [x, y] = CaptionCentre(menu);
        EXPECT_TRUE(x >= 0 && x < screen.width && y >= 0 && y < screen.height) << x << "," << y;
    }
}

// F10 opens Graphical; Right goes on to the next menu, from the end of a row
// to the start of the next, and from Browser round to Graphical; Left goes back.
TEST_P(MenuBarTest, F10AndTheArrowsTravelThroughEveryMenuInOrder) {
    Type("F10");
    ASSERT_TRUE(OpensWithFirstItem(0)) << "F10 opened no menu";
    for (int menu = 1; menu <= MenuBarMenuCount; ++menu) {
        Type("Right");
        ASSERT_TRUE(OpensWithFirstItem(menu % MenuBarMenuCount)) << "Right did not lead to " << Caption(menu % 16);
    }
    for (int menu = MenuBarMenuCount - 1; menu >= 0; --menu) {
        Type("Left");
        ASSERT_TRUE(OpensWithFirstItem(menu)) << "Left did not lead back to " << Caption(menu);
    }
    Type("Escape");
    EXPECT_TRUE(RunUntil([&] { return MenuBarOpenMenu(Bar()) < 0; }));
}

// Right on a submenu's row opens the submenu, not the next menu; Right on an
// entry of that submenu goes on to the next menu.
TEST_P(MenuBarTest, RightStepsIntoASubmenuBeforeLeavingTheMenu) {
    // Weather's fifth row, "El Niño/La Niña", is a submenu.
    Type("F10");
    ASSERT_TRUE(OpensWithFirstItem(0));
    Type("Right");
    ASSERT_TRUE(OpensWithFirstItem(1));
    for (int i = 0; i < 4; ++i) Type("Down");
    GtkPopover* weather = MenuBarPopover(Bar(), 1);
    Type("Right");
    GtkWidget* submenu = nullptr;
    EXPECT_TRUE(RunUntil([&] {
        GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window_->Window()));
        GtkWidget* popover = focus ? gtk_widget_get_ancestor(focus, GTK_TYPE_POPOVER) : nullptr;
        if (!popover || popover == GTK_WIDGET(weather) || !gtk_widget_is_ancestor(popover, GTK_WIDGET(weather)))
            return false;
        submenu = popover;
        return true;
    }, 5s)) << "Right did not step into the submenu";
    EXPECT_EQ(MenuBarOpenMenu(Bar()), 1);
    // Where the screen has no room beside the menu, the submenu is not
    // pushed off it: it is all on the screen.
    if (submenu) {
        const Rect screen = Screen();
        const Rect place = ClientArea(XidOf(gtk_native_get_surface(GTK_NATIVE(submenu))));
        EXPECT_TRUE(place.x >= 0 && place.y >= 0 && place.x + place.width <= screen.width &&
                    place.y + place.height <= screen.height)
            << "the submenu stands at " << place.x << "," << place.y << ", " << place.width << " by " << place.height
            << " on a screen of " << screen.width << " by " << screen.height;
    }
    Type("Right");
    EXPECT_TRUE(OpensWithFirstItem(2)) << "Right in the submenu did not go on to Agencies";
    Type("Escape");
}

// An entry in a later row is chosen with the keyboard, and shows its
// product, as one in the first row does.
TEST_P(MenuBarTest, AnEntryInALaterRowIsChosenByTheKeyboard) {
    constexpr int warnings = 14;
    const CatalogueEntry& entry = ProductMenus()[warnings].Rows[0];  // "By State"
    ASSERT_FALSE(entry.IsSubmenu() || entry.Hidden);
    graphene_rect_t first, bounds;
    ASSERT_TRUE(gtk_widget_compute_bounds(MenuBarCaption(Bar(), 0), Bar(), &first));
    ASSERT_TRUE(gtk_widget_compute_bounds(MenuBarCaption(Bar(), warnings), Bar(), &bounds));
    ASSERT_GT(bounds.origin.y, first.origin.y) << "Warnings stands in the first row";

    const std::string target = entry.Path.empty() ? "/" : std::string(entry.Path);
    const int before = server.Count(target);
    Type("F10");
    ASSERT_TRUE(OpensWithFirstItem(0));
    Type("Left");
    ASSERT_TRUE(OpensWithFirstItem(15));
    Type("Left");
    ASSERT_TRUE(OpensWithFirstItem(warnings));
    Type("Return");
    EXPECT_TRUE(server.WaitForRequest(target, before)) << target << " was not asked for";
    EXPECT_TRUE(RunUntil([&] { return MenuBarOpenMenu(Bar()) < 0; })) << "the menu stayed open";
}

// A click on each caption in turn opens its menu; Escape closes it again.
TEST_P(MenuBarTest, AClickOnEveryCaptionOpensItsMenu) {
    for (int menu = 0; menu < MenuBarMenuCount; ++menu) {
        SCOPED_TRACE(Caption(menu));
        const auto [x, y] = CaptionCentre(menu);
        Xdotool({"mousemove", std::to_string(x), std::to_string(y)});
        RunFor(100ms);
        Xdotool({"click", "1"});
        EXPECT_TRUE(RunUntil([&] { return MenuBarOpenMenu(Bar()) == menu; }, 5s)) << "at " << x << "," << y;
        Type("Escape");
        EXPECT_TRUE(RunUntil([&] { return MenuBarOpenMenu(Bar()) < 0; }, 5s));
    }
}

// A menu opened with the pointer and closed with Escape leaves the keyboard's
// way through the bar as it was: F10 opens Graphical, and Right goes on to
// Weather.
TEST_P(MenuBarTest, F10AndRightAfterAMenuOpenedWithThePointer) {
    for (const int menu : {4, MenuBarMenuCount - 1}) {  // Radar, Browser
        SCOPED_TRACE(Caption(menu));
        const auto [x, y] = CaptionCentre(menu);
        Xdotool({"mousemove", std::to_string(x), std::to_string(y)});
        RunFor(100ms);
        Xdotool({"click", "1"});
        ASSERT_TRUE(RunUntil([&] { return MenuBarOpenMenu(Bar()) == menu; }, 5s));
        Type("Escape");
        ASSERT_TRUE(RunUntil([&] { return MenuBarOpenMenu(Bar()) < 0; }, 5s));
        // The pointer stays where the click left it, over the caption.
        RunFor(100ms);
        Type("F10");
        ASSERT_TRUE(OpensWithFirstItem(0)) << "F10 opened no menu";
        Type("Right");
        // Weather may open under the resting pointer (a narrow screen), whose
        // item there then takes the hover: the menu is open and has the keys.
        EXPECT_TRUE(RunUntil([&] {
            GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window_->Window()));
            return MenuBarOpenMenu(Bar()) == 1 && focus &&
                   gtk_widget_is_ancestor(focus, GTK_WIDGET(MenuBarPopover(Bar(), 1)));
        }, 5s)) << "Right did not lead to Weather";
        Type("Escape");
        ASSERT_TRUE(RunUntil([&] { return MenuBarOpenMenu(Bar()) < 0; }, 5s));
        RunFor(300ms);
    }
}

// With one menu open, the pointer passing onto a caption in another row
// opens that menu, as it does along a row. (From the last row up: a menu
// opens downwards, over the rows below its own.)
TEST_P(MenuBarTest, ThePointerCarriesAnOpenMenuAcrossRows) {
    const int last = MenuBarMenuCount - 1;
    graphene_rect_t first, browser;
    ASSERT_TRUE(gtk_widget_compute_bounds(MenuBarCaption(Bar(), 0), Bar(), &first));
    ASSERT_TRUE(gtk_widget_compute_bounds(MenuBarCaption(Bar(), last), Bar(), &browser));
    ASSERT_GT(browser.origin.y, first.origin.y) << "Browser stands in the first row";

    for (const int menu : {last, 0}) {
        const auto [x, y] = CaptionCentre(menu);
        Xdotool({"mousemove", std::to_string(x), std::to_string(y)});
        RunFor(100ms);
        if (menu == last) Xdotool({"click", "1"});
        EXPECT_TRUE(RunUntil([&] { return MenuBarOpenMenu(Bar()) == menu; }, 5s)) << Caption(menu) << " did not open";
    }
    Type("Escape");
}

INSTANTIATE_TEST_SUITE_P(States, MenuBarTest, ::testing::Values(WindowState::Maximized, WindowState::Normal),
                         StateName);

}  // namespace
}  // namespace nimbrel::testing
