// The menus as they look on a display without a compositor (openbox on
// Xvfb): no black frame round an open menu, read from the screen's pixels.

#include <algorithm>

#include "MenuBar.h"
#include "WindowFixture.h"

// After the test framework: Xlib's macros would clash with its names.
#include <gdk/x11/gdkx.h>
#undef None

namespace nimbrel::testing {
namespace {

class PopoverFrameTest : public WindowTest {
protected:
    void SetUp() override {
        if (!GDK_IS_X11_DISPLAY(gdk_display_get_default())) GTEST_SKIP() << "reads the X screen's pixels";
        if (gdk_display_is_composited(gdk_display_get_default()))
            GTEST_SKIP() << "a compositing display shows a popover's shadow as it is meant";
        WindowTest::SetUp();
        ASSERT_TRUE(RunUntil([&] { return IsMaximized() && gtk_window_is_active(window_->Window()); }));
        RunFor(300ms);
        x11::PointerToCorner();
        RunFor(100ms);
    }

    GtkWidget* Bar() const { return gtk_widget_get_first_child(gtk_window_get_child(window_->Window())); }

    // The pixels of the outer `ring` pixels of the popover's window, as far
    // as it is on the screen and as the screen shows them, that are black or
    // nearly so.
    int DarkPixelsRound(GtkPopover* popover, int ring) {
        GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(popover));
        Display* display = XDisplayOf(surface);
        const Window root = DefaultRootWindow(display);
        Window child = 0;
        int x = 0, y = 0;
        XTranslateCoordinates(display, XidOf(surface), root, 0, 0, &x, &y, &child);
        const int scale = gdk_surface_get_scale_factor(surface);
        const int width = gdk_surface_get_width(surface) * scale;
        const int height = gdk_surface_get_height(surface) * scale;
        // A window may reach past the screen's edge, which cannot be read.
        const int left = std::max(x, 0), top = std::max(y, 0);
        const int right = std::min(x + width, DisplayWidth(display, DefaultScreen(display)));
        const int bottom = std::min(y + height, DisplayHeight(display, DefaultScreen(display)));
        if (right <= left || bottom <= top) {
            ADD_FAILURE() << "the menu is not on the screen";
            return -1;
        }
        XImage* image = XGetImage(display, root, left, top, right - left, bottom - top, AllPlanes, ZPixmap);
        if (!image) {
            ADD_FAILURE() << "the screen could not be read";
            return -1;
        }
        int dark = 0;
        for (int row = top; row < bottom; ++row)
            for (int column = left; column < right; ++column) {
                const bool inRing =
                    row < y + ring || row >= y + height - ring || column < x + ring || column >= x + width - ring;
                if (!inRing) continue;
                const unsigned long pixel = XGetPixel(image, column - left, row - top);
                const int red = (pixel >> 16) & 0xff, green = (pixel >> 8) & 0xff, blue = pixel & 0xff;
                dark += red < 48 && green < 48 && blue < 48;
            }
        XDestroyImage(image);
        return dark;
    }
};

// Graphical, the first menu, by F10; Browser, the last, by Left from it.
TEST_F(PopoverFrameTest, AnOpenMenuHasNoBlackFrame) {
    struct Menu {
        const char* Key;
        int Index;
    };
    for (const Menu menu : {Menu{"F10", 0}, Menu{"Left", MenuBarMenuCount - 1}}) {
        SCOPED_TRACE(menu.Key);
        x11::Type({menu.Key});
        GtkPopover* popover = MenuBarPopover(Bar(), menu.Index);
        ASSERT_TRUE(RunUntil([&] { return MenuBarOpenMenu(Bar()) == menu.Index; }));
        // Drawn and on the screen: two frames after it was mapped.
        RunFor(500ms);
        EXPECT_EQ(DarkPixelsRound(popover, 3), 0);
    }
    x11::Type({"Escape"});
    EXPECT_TRUE(RunUntil([&] { return MenuBarOpenMenu(Bar()) < 0; }));
}

// The popover shown somewhere under `widget`.
GtkPopover* MappedPopoverIn(GtkWidget* widget) {
    for (GtkWidget* child = widget ? gtk_widget_get_first_child(widget) : nullptr; child;
         child = gtk_widget_get_next_sibling(child)) {
        if (GTK_IS_POPOVER(child) && gtk_widget_get_mapped(child)) return GTK_POPOVER(child);
        if (GtkPopover* inside = MappedPopoverIn(child)) return inside;
    }
    return nullptr;
}

// A submenu is a popover of its own, beside its row or, on a narrow screen,
// below it: Weather's fifth row, "El Niño/La Niña", by the keyboard and by
// the pointer.
TEST_F(PopoverFrameTest, AnOpenSubmenuHasNoBlackFrame) {
    GtkPopover* weather = MenuBarPopover(Bar(), 1);
    const auto openSubmenu = [&]() -> GtkPopover* {
        GtkPopover* found = nullptr;
        RunUntil([&] { return (found = MappedPopoverIn(GTK_WIDGET(weather))) != nullptr; }, 5s);
        return found;
    };
    // Weather open, its fifth row focused.
    const auto toTheRow = [&] {
        x11::Type({"F10"});
        ASSERT_TRUE(RunUntil([&] { return MenuBarOpenMenu(Bar()) == 0; }));
        x11::Type({"Right"});
        ASSERT_TRUE(RunUntil([&] {
            GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window_->Window()));
            return focus && gtk_widget_is_ancestor(focus, GTK_WIDGET(weather));
        }));
        x11::Type({"Down", "Down", "Down", "Down"});
    };
    toTheRow();
    x11::Type({"Right"});
    GtkPopover* submenu = openSubmenu();
    ASSERT_TRUE(submenu) << "Right did not step into the submenu";
    RunFor(500ms);
    EXPECT_EQ(DarkPixelsRound(submenu, 6), 0) << "opened by the keyboard";
    GtkWidget* row = gtk_widget_get_parent(GTK_WIDGET(submenu));

    x11::Type({"Escape"});
    ASSERT_TRUE(RunUntil([&] { return MenuBarOpenMenu(Bar()) < 0; }));
    RunFor(500ms);
    toTheRow();
    ASSERT_FALSE(MappedPopoverIn(GTK_WIDGET(weather)));
    graphene_point_t centre;
    const graphene_point_t middle =
        GRAPHENE_POINT_INIT(gtk_widget_get_width(row) / 2.0f, gtk_widget_get_height(row) / 2.0f);
    GtkNative* menu = gtk_widget_get_native(row);
    ASSERT_TRUE(gtk_widget_compute_point(row, GTK_WIDGET(menu), &middle, &centre));
    GdkSurface* surface = gtk_native_get_surface(menu);
    double shadowX = 0, shadowY = 0;
    gtk_native_get_surface_transform(menu, &shadowX, &shadowY);
    Window child = 0;
    int x = 0, y = 0;
    XTranslateCoordinates(XDisplayOf(surface), XidOf(surface), DefaultRootWindow(XDisplayOf(surface)), 0, 0, &x, &y,
                          &child);
    const int scale = gdk_surface_get_scale_factor(surface);
    CommandOutput({"xdotool", "mousemove", std::to_string(x + int((centre.x + shadowX) * scale)),
                   std::to_string(y + int((centre.y + shadowY) * scale)), "click", "1"});
    submenu = openSubmenu();
    ASSERT_TRUE(submenu) << "a click on the row did not open the submenu";
    RunFor(500ms);
    EXPECT_EQ(DarkPixelsRound(submenu, 6), 0) << "opened by the pointer";
    x11::PointerToCorner();
    x11::Type({"Escape"});
}

}  // namespace
}  // namespace nimbrel::testing
