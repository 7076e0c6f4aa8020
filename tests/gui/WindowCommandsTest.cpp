// The window's commands as they are seen inside the window: the accelerators
// beside the Browser menu's captions, Stop while a page loads, full screen
// and zoom through an idle refresh, the print dialog, and the window's keys
// once the menus are closed.

#include <gtk/gtkunixprint.h>

#include <algorithm>
#include <functional>

#include "BrowserMenu.h"
#include "MenuBar.h"
#include "WindowFixture.h"

namespace nimbrel::testing {
namespace {

// Depth first, every widget below `widget` whose type is named `type`.
void CollectWidgets(GtkWidget* widget, const char* type, std::vector<GtkWidget*>& found) {
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        if (g_str_equal(G_OBJECT_TYPE_NAME(child), type)) found.push_back(child);
        CollectWidgets(child, type, found);
    }
}

// The caption and the shown accelerator of each item of the Browser menu's
// popover: the menu whose items read as the Browser menu's captions.
std::vector<std::pair<std::string, std::string>> BrowserMenuButtons(GtkWindow* window) {
    std::vector<GtkWidget*> popovers;
    CollectWidgets(GTK_WIDGET(window), "GtkPopoverMenu", popovers);
    for (GtkWidget* popover : popovers) {
        std::vector<GtkWidget*> items;
        CollectWidgets(popover, "GtkModelButton", items);
        std::vector<std::pair<std::string, std::string>> buttons;
        for (GtkWidget* item : items) {
            g_autofree char* text = nullptr;
            g_autofree char* accel = nullptr;
            g_object_get(item, "text", &text, "accel", &accel, nullptr);
            buttons.emplace_back(text ? text : "", accel ? accel : "");
        }
        const auto captions = BrowserMenu();
        if (buttons.size() == captions.size() &&
            std::equal(buttons.begin(), buttons.end(), captions.begin(),
                       [](const auto& button, const BrowserItem& item) { return button.first == item.Caption; }))
            return buttons;
    }
    return {};
}

class WindowCommandsTest : public WindowTest {};

TEST_F(WindowCommandsTest, BrowserMenuShowsEachItemsKeyBesideItsCaption) {
    const auto buttons = BrowserMenuButtons(window_->Window());
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Go", "<Alt>Home"},    {"ReLoad", "F5"},   {"Back", "<Alt>Left"}, {"Forward", "<Alt>Right"},
        {"Stop", "Escape"},     {"Search", "<Control>k"}, {"About", ""},
    };
    EXPECT_EQ(buttons, expected);
}

// Stop keeps its place in the Browser menu, and with nothing to stop it does
// nothing a person could see.
TEST_F(WindowCommandsTest, StopIsOfferedWhetherOrNotAPageLoads) {
    GActionGroup* actions = G_ACTION_GROUP(window_->Window());
    EXPECT_TRUE(g_action_group_get_action_enabled(actions, "stop"));
    Choose("av1");
    EXPECT_TRUE(g_action_group_get_action_enabled(actions, "stop"));
    ASSERT_TRUE(WaitForPage(WebAddress("/static/links/")));
    EXPECT_TRUE(g_action_group_get_action_enabled(actions, "stop"));
    const int before = server.Count("/static/links/");
    Activate("stop");
    RunFor(500ms);
    EXPECT_EQ(webkit_web_view_get_uri(window_->Browser()), WebAddress("/static/links/"));
    EXPECT_EQ(server.Count("/static/links/"), before);
}

TEST_F(WindowCommandsTest, FullScreenStaysThroughTheIdleRefresh) {
    ASSERT_TRUE(RunUntil([&] { return IsMaximized(); }));
    Activate("fullscreen");
    ASSERT_TRUE(RunUntil([&] { return gtk_window_is_fullscreen(window_->Window()); }));
    const int before = server.Count("/");
    TickToTheIdleRefresh();
    EXPECT_TRUE(server.WaitForRequest("/", before)) << "the page was not reloaded";
    RunFor(500ms);
    EXPECT_TRUE(gtk_window_is_fullscreen(window_->Window()));
    Activate("fullscreen");
    EXPECT_TRUE(RunUntil([&] { return !gtk_window_is_fullscreen(window_->Window()) && IsMaximized(); }))
        << "full screen left for anything but maximized";
}

std::vector<GtkWindow*> PrintDialogs() { return Toplevels(GTK_TYPE_PRINT_UNIX_DIALOG); }

// The zoom a person chose holds for the rest of the run: through time, a
// reload and the idle refresh's fresh web process.
TEST_F(WindowCommandsTest, ZoomHoldsThroughReloadsAndTheIdleRefresh) {
    Activate("zoom-in");
    EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(window_->Browser()), 1.1);
    RunFor(1s);
    EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(window_->Browser()), 1.1) << "after a second";
    const int before = server.Count("/");
    Activate("reload");
    ASSERT_TRUE(server.WaitForRequest("/", before));
    ASSERT_TRUE(WaitForPage(WebAddress("/")));
    EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(window_->Browser()), 1.1) << "after a reload";
    TickToTheIdleRefresh();
    ASSERT_TRUE(server.WaitForRequest("/", before + 1));
    ASSERT_TRUE(WaitForPage(WebAddress("/")));
    RunFor(500ms);
    EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(window_->Browser()), 1.1) << "after the idle refresh";
}

// Printed to a file, as the dialog offers on any machine: the page arrives as a PDF.
TEST_F(WindowCommandsTest, PrintDialogPrintsThePage) {
    Activate("print");
    ASSERT_TRUE(RunUntil([] { return PrintDialogs().size() == 1; })) << "no print dialog";
    GtkWindow* dialog = PrintDialogs().front();
    EXPECT_EQ(gtk_window_get_transient_for(dialog), window_->Window());
    EXPECT_FALSE(gtk_window_get_modal(dialog)) << "the menus, the keys and the close button are not free";

    const auto output = scratch.Path() / "printed.pdf";
    g_autoptr(GtkPrintSettings) settings = gtk_print_settings_new();
    gtk_print_settings_set_printer(settings, "Print to File");
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, FileUri(output).c_str());
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    gtk_print_unix_dialog_set_settings(GTK_PRINT_UNIX_DIALOG(dialog), settings);
    ASSERT_TRUE(RunUntil([&] { return gtk_print_unix_dialog_get_selected_printer(GTK_PRINT_UNIX_DIALOG(dialog)); }))
        << "the dialog found no printer";
    Answer(dialog, GTK_RESPONSE_OK);
    EXPECT_TRUE(RunUntil([] { return PrintDialogs().empty(); }));
    EXPECT_EQ(gtk_window_get_focus(window_->Window()), GTK_WIDGET(window_->Browser())) << "the keyboard is not on the page";
    EXPECT_TRUE(RunUntil([&] { return ReadFile(output).starts_with("%PDF") && ReadFile(output).ends_with("%%EOF\n"); }, 30s))
        << "no PDF was printed";
}

// A page that asks to be printed, again and again, with no press of the
// person's behind it, gets no dialog (PageDialogsTest has the page's Print
// button), and the window goes on.
TEST_F(WindowCommandsTest, APageAskingToPrintUnaskedGetsNoDialog) {
    webkit_web_view_evaluate_javascript(window_->Browser(), "window.print(); window.print(); window.print();", -1,
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
    RunFor(1s);
    EXPECT_TRUE(PrintDialogs().empty());
    const int before = server.Count("/");
    Activate("reload");
    EXPECT_TRUE(server.WaitForRequest("/", before));
}


// A menu opened from the keyboard and closed again, by Escape or by an item
// chosen, leaves the keyboard where it was, on the page: the page's keys
// reach it, and the window's keys work at once. Each case on a fresh window,
// the keys typed once, the pointer in the screen's corner.
TEST_F(WindowCommandsTest, AfterTheMenusCloseTheKeyboardIsOnThePage) {
    const auto bar = [this] { return gtk_widget_get_first_child(gtk_window_get_child(gtkWindow_)); };
    const auto findBarOpen = [this] {
        std::vector<GtkWidget*> bars;
        CollectWidgets(GTK_WIDGET(gtkWindow_), "GtkSearchBar", bars);
        return bars.size() == 1 && gtk_search_bar_get_search_mode(GTK_SEARCH_BAR(bars.front()));
    };
    int loads = 0;  // of the start page, before the key
    struct Case {
        const char* Effect;
        std::vector<const char*> Closing;  // after F10, until no menu is open
        const char* Key;
        std::function<bool()> Done;
    };
    const std::vector<const char*> escape{"Escape"};
    // The Browser menu, the last, is Left from the first; Stop is its fifth
    // item, and with nothing loading does nothing.
    const std::vector<const char*> stopChosen{"Left", "Down", "Down", "Down", "Down", "Return"};
    const Case cases[] = {
        {"End scrolls the page",          escape,     "End",       [&] { return Evaluate("scrollY > 1000") == "true"; }},
        {"after an item, End scrolls it", stopChosen, "End",       [&] { return Evaluate("scrollY > 1000") == "true"; }},
        {"Ctrl+Q quits",                  escape,     "ctrl+q",    [&] { return gtkWindow_ == nullptr; }},
        {"Ctrl+F opens the find bar",     escape,     "ctrl+f",    findBarOpen},
        {"F5 reloads",                    escape,     "F5",        [&] { return server.Count("/") > loads; }},
        {"Ctrl+plus zooms in",            escape,     "ctrl+plus", [&] { return webkit_web_view_get_zoom_level(View()) > 1.05; }},
        {"Ctrl+P opens the print dialog", escape,     "ctrl+p",    [] { return PrintDialogs().size() == 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Effect);
        if (!gtkWindow_) StartWindow();
        // Long enough to scroll.
        ASSERT_EQ(Evaluate("document.body.style.height = '5000px'; scrollY"), "0");
        loads = server.Count("/");
        ASSERT_TRUE(RunUntil([&] { return gtk_window_is_active(gtkWindow_); })) << "the window never had the focus";
        ASSERT_EQ(gtk_window_get_focus(gtkWindow_), GTK_WIDGET(View()));
        x11::PointerToCorner();
        RunFor(300ms);
        x11::Type({"F10"});
        ASSERT_TRUE(RunUntil([&] { return MenuBarOpenMenu(bar()) == 0; }, 5s)) << "F10 opened no menu";
        for (const char* key : c.Closing) {
            RunFor(100ms);
            x11::Type({key});
        }
        ASSERT_TRUE(RunUntil([&] { return MenuBarOpenMenu(bar()) < 0; }, 5s)) << "a menu stays open";
        RunFor(100ms);
        EXPECT_EQ(gtk_window_get_focus(gtkWindow_), GTK_WIDGET(View())) << "the keyboard is not back on the page";
        x11::Type({c.Key});
        EXPECT_TRUE(RunUntil(c.Done, 5s)) << c.Key << " did nothing";
        for (GtkWindow* dialog : PrintDialogs()) Answer(dialog, GTK_RESPONSE_CANCEL);
        EXPECT_TRUE(RunUntil([] { return PrintDialogs().empty(); }));
        CloseWindow();
    }
}

}  // namespace
}  // namespace nimbrel::testing
