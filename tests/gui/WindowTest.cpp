#include <fstream>
#include <set>

#include "BrowserMenu.h"
#include "Display.h"
#include "MenuBar.h"
#include "Texts.h"
#include "WindowCommands.h"
#include "WindowFixture.h"

namespace nimbrel::testing {
namespace {

GMenuModel* MenuBarModel(GtkWindow* window) {
    return nimbrel::MenuBarModel(gtk_widget_get_first_child(gtk_window_get_child(window)));
}

std::string Label(GMenuModel* model, int item) {
    g_autofree char* label = nullptr;
    g_menu_model_get_item_attribute(model, item, G_MENU_ATTRIBUTE_LABEL, "s", &label);
    return label ? label : "";
}

GMenuModel* Submenu(GMenuModel* model, int item) {
    return g_menu_model_get_item_link(model, item, G_MENU_LINK_SUBMENU);  // a new reference
}

// Every (action, target) the menus can fire, depth first.
void CollectActions(GMenuModel* model, std::vector<std::pair<std::string, std::string>>& actions) {
    for (int i = 0; i < g_menu_model_get_n_items(model); ++i) {
        if (g_autoptr(GMenuModel) submenu = Submenu(model, i)) {
            CollectActions(submenu, actions);
            continue;
        }
        g_autofree char* action = nullptr;
        g_autofree char* target = nullptr;
        g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_ACTION, "s", &action);
        g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_TARGET, "s", &target);
        actions.emplace_back(action ? action : "", target ? target : "");
    }
}

TEST_F(WindowTest, StartsWithTheVersionedCaptionOnTheWesternRegionHome) {
    EXPECT_STREQ(gtk_window_get_title(window_->Window()), "Nimbrel Ver. - " NIMBREL_TEST_VERSION);
    EXPECT_EQ(server.Requests().front(), "/");
    EXPECT_TRUE(RunUntil([&] { return window_->Watchdog().LastTitle == LoopbackServer::HomeTitle; }));
    EXPECT_TRUE(OpenMessages().empty());
    EXPECT_FALSE(std::filesystem::exists(appDirectory / "temp.htm"));
}

TEST_F(WindowTest, StartsMaximizedWithTheWebViewFillingTheClientArea) {
    ASSERT_TRUE(RunUntil([&] { return IsMaximized(); }));
    const auto expectLayout = [&] {
        RunFor(200ms);
        GtkWidget* content = gtk_window_get_child(window_->Window());
        GtkWidget* bar = gtk_widget_get_first_child(content);
        graphene_rect_t bounds;
        ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(window_->Browser()), content, &bounds));
        EXPECT_EQ(bounds.origin.x, 0);
        EXPECT_EQ(bounds.origin.y, gtk_widget_get_height(bar));
        EXPECT_EQ(bounds.size.width, gtk_widget_get_width(content) - 10);  // 150 twips
        // Not an inch below the window's lower edge.
        EXPECT_EQ(bounds.origin.y + bounds.size.height, gtk_widget_get_height(content));
    };
    expectLayout();

    gtk_window_unmaximize(window_->Window());
    ASSERT_TRUE(RunUntil([&] { return !IsMaximized(); }));
    RunFor(300ms);
    // 11910 by 8220 twips: narrower than the sixteen menus, so the bar wraps.
    // The client area: on Wayland the window draws its own title bar above it.
    GtkWidget* clientArea = gtk_window_get_child(window_->Window());
    EXPECT_EQ(gtk_widget_get_width(clientArea), 794);
    EXPECT_EQ(gtk_widget_get_height(clientArea), 548);
    EXPECT_EQ(MenuBarRows(gtk_widget_get_first_child(clientArea)), 2);
    expectLayout();
    // And back: the desktop will not maximize a window whose border is fixed.
    EXPECT_TRUE(gtk_window_get_resizable(window_->Window()));
    gtk_window_maximize(window_->Window());
    ASSERT_TRUE(RunUntil([&] { return IsMaximized(); })) << "a restored window cannot be maximized again";
    expectLayout();
}

int ItemCount(GMenuModel* model, int item) {
    g_autoptr(GMenuModel) submenu = g_menu_model_get_item_link(model, item, G_MENU_LINK_SUBMENU);
    return submenu ? g_menu_model_get_n_items(submenu) : -1;
}

// A menu filled while its popover is first shown gives no item the focus, and
// the first F10 leads nowhere: every menu is complete before the bar opens.
TEST_F(WindowTest, EveryMenuIsCompleteBeforeTheBarIsFirstOpened) {
    GMenuModel* bar = MenuBarModel(window_->Window());
    const auto menus = ProductMenus();
    for (int i = 0; i < 15; ++i) EXPECT_GT(ItemCount(bar, i), 0) << menus[i].Caption;
    EXPECT_EQ(ItemCount(bar, 0), 14);  // twelve entries and two submenus stand directly in it
    EXPECT_EQ(ItemCount(bar, 14), 5);
    EXPECT_EQ(ItemCount(bar, 15), 7);
}

TEST_F(WindowTest, MenuBarShowsTheCatalogueAndTheBrowserMenu) {
    GMenuModel* bar = MenuBarModel(window_->Window());
    ASSERT_EQ(g_menu_model_get_n_items(bar), 16);
    const auto menus = ProductMenus();
    for (int i = 0; i < 15; ++i) EXPECT_EQ(Label(bar, i), menus[i].Caption);
    EXPECT_EQ(Label(bar, 1), "Weather ");
    EXPECT_EQ(Label(bar, 15), "Browser");

    // Graphical, "Today's Convective Outlooks": four items, the hidden one left out.
    g_autoptr(GMenuModel) graphical = Submenu(bar, 0);
    g_autoptr(GMenuModel) outlooks = Submenu(graphical, 2);
    ASSERT_NE(outlooks, nullptr);
    EXPECT_EQ(Label(graphical, 2), "Today's Convective Outlooks");
    std::vector<std::string> labels;
    for (int i = 0; i < g_menu_model_get_n_items(outlooks); ++i) labels.push_back(Label(outlooks, i));
    EXPECT_EQ(labels, (std::vector<std::string>{"Current Convective Watches", "Tornadoe Convective Outlook",
                                                "Hail Convective Outlook", "Wind Convective Outlook"}));
    g_autoptr(GMenuModel) weather = Submenu(bar, 1);
    EXPECT_EQ(Label(weather, 4), "El Ni\u00f1o/La Ni\u00f1a");

    std::vector<std::pair<std::string, std::string>> actions;
    for (int i = 0; i < 15; ++i) {
        g_autoptr(GMenuModel) menu = Submenu(bar, i);
        CollectActions(menu, actions);
    }
    std::set<std::string> targets;
    for (const auto& [action, target] : actions) {
        EXPECT_EQ(action, "win.choose");
        EXPECT_TRUE(targets.insert(target).second) << target;
        EXPECT_NE(FindEntry(target), nullptr) << target;
    }
    EXPECT_EQ(targets.size(), 140u);
    EXPECT_FALSE(targets.contains("MnuCategoricalConvectiveOutlook"));
    EXPECT_FALSE(targets.contains("MnuElNiñoLaNiña")) << "a submenu has no action";

    g_autoptr(GMenuModel) browser = Submenu(bar, 15);
    const auto items = BrowserMenu();
    ASSERT_EQ(g_menu_model_get_n_items(browser), static_cast<int>(items.size()));
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(Label(browser, static_cast<int>(i)), items[i].Caption);
        EXPECT_TRUE(g_action_group_has_action(G_ACTION_GROUP(window_->Window()),
                                              std::string(CommandFor(items[i].Command).Action).c_str()));
    }
}

TEST_F(WindowTest, HiddenEntryKeepsItsAction) {
    Choose("MnuCategoricalConvectiveOutlook");
    EXPECT_TRUE(server.WaitForRequest("/products/outlook/day1otlk_0100.gif"));
}

TEST_F(WindowTest, MissingLocalPageStillNavigatesWithoutAMessage) {
    std::filesystem::remove(appDirectory / "DroughtWatch.htm");
    Choose("MnuDroughtWatch");
    EXPECT_TRUE(RunUntil([&] { return CurrentUri() == FileUri(appDirectory / "DroughtWatch.htm"); }));
    RunFor(500ms);
    EXPECT_TRUE(OpenMessages().empty());
}

TEST_F(WindowTest, ImageEntryShowsItsImageThroughTheImagePage) {
    const std::string image = WebAddress("/GIFS/ECIR.JPG");
    Choose("MnuEastCONUS_US_IR");
    EXPECT_TRUE(server.WaitForRequest("/GIFS/ECIR.JPG"));
    EXPECT_TRUE(WaitForPage(FileUri(appDirectory / "temp.htm")));
    EXPECT_TRUE(RunUntil([&] { return window_->Watchdog().LastTitle == image; }));
    EXPECT_EQ(ReadFile(appDirectory / "temp.htm"), ImagePageText(image));
    EXPECT_TRUE(OpenMessages().empty());
}

TEST_F(WindowTest, UnwritableImagePageIsReportedAndThePageStays) {
    std::filesystem::create_directory(appDirectory / "temp.htm");
    Choose("MnuSatellite");
    ASSERT_TRUE(RunUntil([] { return !OpenMessages().empty(); }));
    EXPECT_EQ(OpenMessages(),
              std::vector<std::string>{"There was an Error writing To the output file: Is a directory"});
    EXPECT_EQ(CurrentUri(), WebAddress("/"));
    CloseMessages();

    std::filesystem::remove(appDirectory / "temp.htm");
    Choose("MnuSatellite");
    EXPECT_TRUE(server.WaitForRequest("/satellite_images/national.jpg"));
    EXPECT_TRUE(OpenMessages().empty());
}

TEST_F(WindowTest, UntitledWarningsPageIsKnownByItsPathAndRefreshesAt150) {
    const auto warnings = appDirectory / "WeatherWarnings.htm";
    webkit_web_view_load_uri(window_->Browser(), FileUri(warnings).c_str());  // as a link on a local page does
    ASSERT_TRUE(WaitForPage(FileUri(warnings)));
    ASSERT_TRUE(RunUntil([&] { return window_->Watchdog().LastTitle == warnings.string(); }));

    EXPECT_EQ(TickToARefreshAt(IdleWatchdog::WarningsRefreshSeconds), 1);
}

TEST_F(WindowTest, IdleRefreshReloadsAndBringsAMinimizedWindowBackMaximized) {
    if (OnWayland()) GTEST_SKIP() << "Wayland tells no window that it is minimized: see IdleRefreshOfAMinimizedWindowOnWaylandReloadsAndAsksForAttention";
    ASSERT_TRUE(RunUntil([&] { return IsMaximized(); }));
    gtk_window_minimize(window_->Window());
    ASSERT_TRUE(RunUntil([&] { return window_->IsMinimized(); }));
    RunFor(300ms);
    EXPECT_TRUE(window_->IsMinimized()) << "minimizing must stay possible";

    const int before = server.Count("/");
    TickToARefreshAt(IdleWatchdog::RefreshSeconds);
    EXPECT_TRUE(server.WaitForRequest("/", before)) << "the page was not reloaded";
    EXPECT_TRUE(RunUntil([&] { return !window_->IsMinimized() && IsMaximized(); }));
    EXPECT_TRUE(RunUntil([&] { return gtk_window_is_active(window_->Window()); })) << "not in front";
}

// A maximize asked for while the window is iconic never arrives: the window
// came back normal.
TEST_F(WindowTest, IdleRefreshBringsAWindowMinimizedFromTheNormalStateBackMaximized) {
    if (OnWayland()) GTEST_SKIP() << "Wayland tells no window that it is minimized: see IdleRefreshOfAMinimizedWindowOnWaylandReloadsAndAsksForAttention";
    ASSERT_TRUE(RunUntil([&] { return IsMaximized(); }));
    gtk_window_unmaximize(window_->Window());
    ASSERT_TRUE(RunUntil([&] { return !IsMaximized(); }));
    RunFor(300ms);  // a person's pace
    gtk_window_minimize(window_->Window());
    ASSERT_TRUE(RunUntil([&] { return window_->IsMinimized(); }));
    RunFor(300ms);

    const int before = server.Count("/");
    TickToTheIdleRefresh();
    EXPECT_TRUE(server.WaitForRequest("/", before)) << "the page was not reloaded";
    EXPECT_TRUE(RunUntil([&] { return !window_->IsMinimized() && IsMaximized(); })) << "not back maximized";
    EXPECT_TRUE(RunUntil([&] { return gtk_window_is_active(window_->Window()); })) << "not in front";

    gtk_window_unmaximize(window_->Window());
    ASSERT_TRUE(RunUntil([&] { return !IsMaximized(); }));
    RunFor(300ms);
    EXPECT_EQ(gtk_widget_get_height(GTK_WIDGET(window_->Window())), 548);
}

TEST_F(WindowTest, IdleRefreshLeavesANormalWindowNormalButInFront) {
    gtk_window_unmaximize(window_->Window());
    ASSERT_TRUE(RunUntil([&] { return !IsMaximized(); }));
    const int before = server.Count("/");
    TickToTheIdleRefresh();
    EXPECT_TRUE(server.WaitForRequest("/", before));
    RunFor(300ms);
    EXPECT_FALSE(IsMaximized());
    EXPECT_TRUE(RunUntil([&] { return gtk_window_is_active(window_->Window()); }));
}


// The idle refresh reloads the page on screen, however it was reached, not
// the product chosen last: Back and Forward move away from the product.
TEST_F(WindowTest, IdleRefreshReloadsThePageReachedByBackOrForward) {
    Choose("av1");
    ASSERT_TRUE(WaitForPage(WebAddress("/static/links/")));
    Choose("av2");
    ASSERT_TRUE(WaitForPage(WebAddress("/std_brief/")));
    struct Step {
        const char* Command;
        const char* Shown;
        const char* NotAskedFor;
    };
    for (const Step& step : {Step{"back", "/static/links/", "/std_brief/"},
                             Step{"forward", "/std_brief/", "/static/links/"}}) {
        SCOPED_TRACE(step.Command);
        Activate(step.Command);
        ASSERT_TRUE(WaitForPage(WebAddress(step.Shown)));
        const int shown = server.Count(step.Shown);
        const int other = server.Count(step.NotAskedFor);
        TickToTheIdleRefresh();
        EXPECT_TRUE(server.WaitForRequest(step.Shown, shown)) << "the page on screen was not reloaded";
        EXPECT_TRUE(WaitForPage(WebAddress(step.Shown)));
        RunFor(300ms);
        EXPECT_EQ(server.Count(step.NotAskedFor), other) << "the refresh asked for another page";
    }
    // The history is the person's still.
    Activate("back");
    EXPECT_TRUE(WaitForPage(WebAddress("/static/links/")));
}

// The local warnings page reached by a link on another local page keeps its
// 150-second period, refresh after refresh.
TEST_F(WindowTest, IdleRefreshKeepsTheWarningsPageReachedByALink) {
    const auto water = appDirectory / "WaterWatch.htm";
    const auto warnings = appDirectory / "WeatherWarnings.htm";
    Choose("MnuCurrentwaterresourcesconditions");
    ASSERT_TRUE(WaitForPage(FileUri(water)));
    Evaluate("document.querySelector('a[href=\"WeatherWarnings.htm\"]').click()");
    ASSERT_TRUE(WaitForPage(FileUri(warnings)));
    ASSERT_TRUE(RunUntil([&] { return window_->Watchdog().LastTitle == warnings.string(); }));

    std::vector<std::string> committed;
    const gulong handler = g_signal_connect(View(), "load-changed",
        G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer list) {
            if (event == WEBKIT_LOAD_COMMITTED) static_cast<std::vector<std::string>*>(list)->push_back(webkit_web_view_get_uri(view));
        }), &committed);
    for (int refresh = 1; refresh <= 2; ++refresh) {
        SCOPED_TRACE(refresh);
        if (refresh == 1) {
            EXPECT_EQ(TickToARefreshAt(IdleWatchdog::WarningsRefreshSeconds), 1);
        } else {
            // Counted from the reload's start: the window's own timer ticks
            // on while the page comes, and a slow machine takes a while.
            window_->Watchdog().ResetIdle();
            Tick(IdleWatchdog::WarningsRefreshSeconds);
        }
        EXPECT_TRUE(RunUntil([&] { return !committed.empty() && !webkit_web_view_is_loading(View()); }));
        EXPECT_EQ(committed, std::vector<std::string>{FileUri(warnings)});
        EXPECT_TRUE(RunUntil([&] { return window_->Watchdog().LastTitle == warnings.string(); }));
        committed.clear();
    }
    g_signal_handler_disconnect(View(), handler);
}

TEST_F(WindowTest, AnotherWindowKeepsTheFocusItWasGiven) {
    ASSERT_TRUE(RunUntil([&] { return gtk_window_is_active(window_->Window()); }));
    GtkWindow* other = GTK_WINDOW(gtk_window_new());
    gtk_window_set_title(other, "another program");
    gtk_window_present(other);
    EXPECT_TRUE(RunUntil([&] { return gtk_window_is_active(other); }));
    RunFor(1s);
    EXPECT_TRUE(gtk_window_is_active(other)) << "the monitor took the focus back";
    EXPECT_FALSE(gtk_window_is_active(window_->Window()));
    gtk_window_destroy(other);
}

TEST_F(WindowTest, ReLoadRestartsTheCountAndRequestsThePageAgain) {
    Tick(IdleWatchdog::RefreshSeconds - 1);
    const int before = server.Count("/");
    Activate("reload");
    EXPECT_EQ(window_->Watchdog().IdleSeconds, 0);
    EXPECT_TRUE(server.WaitForRequest("/", before));
    Tick();
    EXPECT_EQ(window_->Watchdog().IdleSeconds, 1);
}

TEST_F(WindowTest, BrowserCommandsWithoutHistoryDoNothing) {
    const int before = static_cast<int>(server.Requests().size());
    for (const char* command : {"back", "forward", "stop"}) Activate(command);
    RunFor(500ms);
    EXPECT_EQ(CurrentUri(), WebAddress("/"));
    EXPECT_EQ(static_cast<int>(server.Requests().size()), before);
    EXPECT_TRUE(OpenMessages().empty());
}

TEST_F(WindowTest, BackForwardAndGoMoveThroughThePages) {
    Choose("av1");
    ASSERT_TRUE(WaitForPage(WebAddress("/static/links/")));
    Activate("back");
    EXPECT_TRUE(WaitForPage(WebAddress("/")));
    Activate("forward");
    EXPECT_TRUE(WaitForPage(WebAddress("/static/links/")));
    const int before = server.Count("/");
    Activate("go");
    EXPECT_TRUE(server.WaitForRequest("/", before));
    EXPECT_TRUE(WaitForPage(WebAddress("/")));
}

TEST_F(WindowTest, AboutShowsTheFixedVersion) {
    Activate("about");
    ASSERT_TRUE(RunUntil([] { return !OpenMessages().empty(); }));
    const auto messages = OpenMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], texts::About);
    EXPECT_NE(messages[0].find("1.5"), std::string::npos);
    EXPECT_EQ(messages[0].find(NIMBREL_TEST_VERSION), std::string::npos);
}

TEST_F(WindowTest, ClosingRemovesTheImagePage) {
    Choose("MnuFronts");
    ASSERT_TRUE(server.WaitForRequest("/data/640x480/2xus_sf.gif"));
    ASSERT_TRUE(std::filesystem::exists(appDirectory / "temp.htm"));
    CloseWindow();
    EXPECT_FALSE(std::filesystem::exists(appDirectory / "temp.htm"));
}

TEST_F(WindowTest, ClosingWithoutAnImagePageIsQuiet) {
    CloseWindow();
    EXPECT_FALSE(WindowAlive());
    EXPECT_TRUE(OpenMessages().empty());
    EXPECT_TRUE(std::filesystem::exists(appDirectory / "WaterWatch.htm")) << "only temp.htm is removed";
}

// A window closed as soon as it is shown, before its first frame, while a
// maximize still waits for that frame (on Wayland; on X11 it is asked for at
// once): what waited goes with the window's surface, without a word. Under
// the Wayland run a critical warning would end the test program.
class ClosedAtOnceTest : public WindowTest {
protected:
    void SetUp() override { OpenWindow(); }
};

TEST_F(ClosedAtOnceTest, BeforeItsFirstFrameTheWindowGoesQuietly) {
    ASSERT_TRUE(gtk_widget_get_realized(GTK_WIDGET(gtkWindow_))) << "the window was not shown";
    CloseWindow();
    EXPECT_FALSE(WindowAlive());
    RunFor(500ms);  // a frame that was waited for would come now
    EXPECT_TRUE(OpenMessages().empty());
}

class BadSettingsTest : public WindowTest {
protected:
    void SetUp() override { StartWindow("Nowhere=127.0.0.1\nGoes=bad host\n\xff\xfe=1\n"); }
};

// A problem of the settings never keeps the weather off the screen: the
// window comes up maximized with its page, the message stands over it as
// the window's own box, the idle refresh goes on meanwhile, and after OK the
// keyboard is on the page.
TEST_F(BadSettingsTest, TheWindowComesUpWithItsPageUnderTheMessage) {
    ASSERT_TRUE(RunUntil([] { return !OpenMessages().empty(); }));
    EXPECT_TRUE(gtk_widget_get_mapped(GTK_WIDGET(window_->Window()))) << "the message came before the window";
    EXPECT_TRUE(RunUntil([&] { return IsMaximized(); })) << "the window is not maximized";
    EXPECT_TRUE(WaitForPage(WebAddress("/"))) << "no page under the message";
    const auto boxes = Toplevels(GTK_TYPE_MESSAGE_DIALOG);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(gtk_window_get_transient_for(boxes.front()), gtkWindow_) << "the message is not the window's";
    const int before = server.Count("/");
    TickToTheIdleRefresh();
    EXPECT_TRUE(server.WaitForRequest("/", before));
    RunFor(300ms);
    EXPECT_EQ(OpenMessages().size(), 1u) << "the refresh took the message away";
    Answer(boxes.front(), GTK_RESPONSE_OK);
    EXPECT_TRUE(RunUntil([] { return OpenMessages().empty(); }));
    EXPECT_EQ(gtk_window_get_focus(gtkWindow_), GTK_WIDGET(View())) << "the keyboard is not on the page";
}

TEST_F(BadSettingsTest, ProblemsAreNamedInOneMessageAndTheRestRunsOn) {
    ASSERT_TRUE(RunUntil([] { return !OpenMessages().empty(); }));
    const auto messages = OpenMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(settingsFile.string()), std::string::npos);
    // The extra lines follow the header and a line for every key.
    const auto line = [](std::size_t extra) { return "line " + std::to_string(1 + EndpointCount + extra) + ": "; };
    EXPECT_NE(messages[0].find(line(1) + "unknown key \"Nowhere\""), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find(line(2) + "\"bad host\" is not a host name for Goes"), std::string::npos);
    EXPECT_NE(messages[0].find(line(3) + "not UTF-8 text"), std::string::npos) << "bytes that are not text";
    // Goes was pointed at the server on line 21 already; the bad line changes nothing.
    CloseMessages();
    Choose("ss1");
    EXPECT_TRUE(server.WaitForRequest("/", server.Count("/")));
}

// A bad line in the system's update of the catalogue is named in the same
// one message as the person's own, with its file and line; the update's
// other lines, and the person's settings over them, still apply.
class BadUpdateTest : public WindowTest {
protected:
    void SetUp() override {
        updateDirectory = scratch.Path() / "xdg" / "nimbrel";
        std::filesystem::create_directories(updateDirectory);
        std::ofstream(updateDirectory / "endpoints.ini") << "[endpoints]\nStarImages=https://cdn.star.nesdis.noaa.gov\n";
        std::ofstream(updateDirectory / "products.ini")
            << "[products]\nMnuEastCONUS_US_IR=https://cdn.star.nesdis.noaa.gov/GOES19/ABI/CONUS/13/1250x750.jpg\n"
               "MnuWestCONUS_US_IR=https://nowhere.example/west.jpg\n";
        StartWindow("Goes=bad host\n");
    }
};

TEST_F(BadUpdateTest, ItsBadLineIsInTheOneMessageAndTheRestApplies) {
    ASSERT_TRUE(RunUntil([] { return !OpenMessages().empty(); }));
    const auto messages = OpenMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("Some product settings in " + (updateDirectory / "products.ini").string() +
                               " were not used:\n\nline 3: no endpoint has the host nowhere.example"),
              std::string::npos)
        << messages[0];
    EXPECT_NE(messages[0].find(settingsFile.string()), std::string::npos) << "the person's file has its paragraph";
    CloseMessages();
    // Moved by the update, onto a key the person's settings point at the stand-in.
    Choose("MnuEastCONUS_US_IR");
    EXPECT_TRUE(server.WaitForRequest("/GOES19/ABI/CONUS/13/1250x750.jpg"));
    EXPECT_TRUE(RunUntil([&] { return window_->Watchdog().LastTitle == WebAddress("/GOES19/ABI/CONUS/13/1250x750.jpg"); }))
        << window_->Watchdog().LastTitle;
    Choose("MnuWestCONUS_US_IR");
    EXPECT_TRUE(server.WaitForRequest("/GIFS/WCIR.JPG"));
}

// "localhost:port" reads like a scheme and a path; the bare entry must still
// go out over http to that host and port.
class BareHostWithPortTest : public WindowTest {
protected:
    void SetUp() override { StartWindow("JplNeoProgram=localhost:" + std::to_string(server.Port()) + "\n"); }
};

TEST_F(BareHostWithPortTest, TheBareEntryReachesItsHost) {
    Choose("w3");
    EXPECT_TRUE(server.WaitForRequest("/program/neo.html"));
    EXPECT_TRUE(WaitForPage("http://localhost:" + std::to_string(server.Port()) + "/program/neo.html"))
        << CurrentUri();
    EXPECT_TRUE(OpenMessages().empty());
}

}  // namespace
}  // namespace nimbrel::testing
