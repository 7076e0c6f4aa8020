// The keys people expect, typed once on a freshly started program, and what
// a person would see come of each: a request at the server, the history
// moved, a load stopped, the window's state, the page's zoom, the program ended.

#include <gtest/gtest.h>

#include <fstream>
#include <cmath>
#include <functional>
#include <map>
#include <span>

#include "Desktop.h"

namespace nimbrel::testing {
namespace {

// Every page reports what a person would see of it by asking for
// "/report?...": that it is shown (also when it comes back from the
// history's cache), and its width in CSS pixels, which zoom changes. A page's
// first visit may run a script that sets the scene; "/hold" keeps coming and
// never ends, so its load goes on until it is stopped.
class ReportingPages {
public:
    explicit ReportingPages(LoopbackServer& server) : server_(server) {
        server.OnEveryOtherPath([this](const std::string& path) { return Page(path); });
        // Enough for the engine to show the page at once, which says so.
        server.On("/hold", LoopbackServer::Answer{
            .Body = "<!DOCTYPE html><html><head><title>/hold</title><script>"
                    "fetch('/report?parsing=/hold')</script></head><body><!--" + std::string(2048, '.') + "-->\n",
            .Endless = true,
            .Trickle = "<p>still coming</p>\n"});
    }
    // A script that runs once the page has loaded, on its first visit only.
    void OnFirstVisit(const std::string& path, const std::string& script) { firstVisit_[path] = script; }

    // The widths the shown page reported, in order.
    std::vector<int> Widths() const { return Reported("width"); }
    // The page's reports of one measure (width, height, scroll), in order.
    std::vector<int> Reported(const std::string& measure) const {
        const std::string prefix = "/report?" + measure + "=";
        std::vector<int> values;
        for (const auto& request : server_.Requests())
            if (request.starts_with(prefix)) values.push_back(std::stoi(request.substr(prefix.size())));
        return values;
    }
    int Last(const std::string& measure) const {
        const auto values = Reported(measure);
        return values.empty() ? -1 : values.back();
    }
    // What the page has selected, as it last said.
    std::string Selection() const {
        std::string last;
        for (const auto& request : server_.Requests())
            if (request.starts_with("/report?selection=")) last = request.substr(18);
        g_autofree char* text = g_uri_unescape_string(last.c_str(), nullptr);
        return text ? text : "";
    }

private:
    LoopbackServer::Answer Page(const std::string& path) const {
        std::string script;
        if (server_.Count(path) == 1 && firstVisit_.contains(path))
            script = "addEventListener('load', () => setTimeout(() => { " + firstVisit_.at(path) + " }, 100));";
        return LoopbackServer::Page(
            "<!DOCTYPE html><html><head><title>" + path + "</title><script>"
            "const report = what => fetch('/report?' + what).catch(() => {});"
            "addEventListener('pageshow', () => report('shown=' + location.pathname));"
            "let width = 0, height = 0, scroll = 0, chosen = '';"
            "setInterval(() => {"
            " if (innerWidth != width) report('width=' + (width = innerWidth));"
            " if (innerHeight != height) report('height=' + (height = innerHeight));"
            " if (scrollY != scroll) report('scroll=' + (scroll = scrollY));"
            " const now = String(getSelection());"
            " if (now != chosen) report('selection=' + encodeURIComponent(chosen = now));"
            "}, 50);" +
            script + "</script></head><body><h1>" + path + "</h1>" +
            // "/long" has a word far below the first screen.
            (path == "/long" ? "<div style='height: 4000px'></div><p>A Needle here</p>" : "") +
            "</body></html>");
    }

    LoopbackServer& server_;
    std::map<std::string, std::string> firstVisit_;
};

// Where the window stands when the keys are typed.
enum class Scene {
    FirstPage,     // the start page, shown
    SecondPage,    // "/next", reached from the start page
    BackAtFirst,   // the start page again, "/next" ahead in the history
    Loading,       // "/hold", reached from the start page: shown, and never finished
    LongPage,      // "/long", reached from the start page: a word far below the first screen
};

// One freshly started program, standing in a scene: mapped, focused, its
// pages requested, the pointer in a corner.
class KeyRun {
public:
    // Through a proxy, requests for the public web come to the server too,
    // as "CONNECT host"; they are refused there.
    KeyRun() : environment_{"https_proxy=http://" + server.HostAndPort()} {}
    ~KeyRun() {
        if (pid > 0) Stop(pid);
    }

    void Start(Scene scene) {
        switch (scene) {
        case Scene::FirstPage: break;
        case Scene::SecondPage: pages.OnFirstVisit("/", "location.assign('/next')"); break;
        case Scene::BackAtFirst:
            pages.OnFirstVisit("/", "location.assign('/next')");
            pages.OnFirstVisit("/next", "history.back()");
            break;
        case Scene::Loading: pages.OnFirstVisit("/", "location.assign('/hold')"); break;
        case Scene::LongPage: pages.OnFirstVisit("/", "location.assign('/long')"); break;
        }
        pid = program.Launch({}, environment_);
        const auto found = WaitForWindow(pid);
        ASSERT_TRUE(found) << "no main window";
        window = *found;
        ASSERT_TRUE(server.WaitForRequest("/report?shown=/", 0, 30s)) << "the start page was never shown";
        switch (scene) {
        case Scene::FirstPage: break;
        case Scene::SecondPage: ASSERT_TRUE(server.WaitForRequest("/report?shown=/next")); break;
        case Scene::BackAtFirst: ASSERT_TRUE(server.WaitForRequest("/report?shown=/", 1)); break;
        case Scene::Loading: ASSERT_TRUE(server.WaitForRequest("/report?parsing=/hold")); break;
        case Scene::LongPage: ASSERT_TRUE(server.WaitForRequest("/report?shown=/long")); break;
        }
        ASSERT_TRUE(ReadyForTyping(window)) << "the window has no focus";
        if (scene == Scene::LongPage) {
            // The page is as high as the maximized window lets it be.
            std::size_t reports = 0;
            auto settled = std::chrono::steady_clock::now();
            ASSERT_TRUE(RunUntil([&] {
                if (pages.Reported("height").size() != reports) {
                    reports = pages.Reported("height").size();
                    settled = std::chrono::steady_clock::now();
                }
                return reports > 0 && std::chrono::steady_clock::now() - settled > 1s;
            })) << "the page's height never settled";
        }
        typedAt_ = server.Requests().size();
    }

    // Requests that came since the scene was set.
    std::vector<std::string> Since() const {
        return {server.Requests().begin() + static_cast<std::ptrdiff_t>(typedAt_), server.Requests().end()};
    }
    // Navigations only: what the pages' own reports leave out.
    std::vector<std::string> NavigationsSince() const {
        std::vector<std::string> navigations;
        for (const auto& request : Since())
            if (!request.starts_with("/report?")) navigations.push_back(request);
        return navigations;
    }

    // Ends this copy with Ctrl+Q, as a person does, and starts it again on
    // the same files; it stands at its start page, focused, when this returns.
    void Restart() {
        x11::Type({"ctrl+q"});
        const auto status = WaitForExit(pid, 15s);
        ASSERT_EQ(status, 0) << "the program did not end cleanly";
        const int shown = server.Count("/report?shown=/");
        pid = program.Launch({}, environment_);
        const auto found = WaitForWindow(pid);
        ASSERT_TRUE(found) << "no main window after the restart";
        window = *found;
        ASSERT_TRUE(server.WaitForRequest("/report?shown=/", shown, 30s)) << "the start page was not shown again";
        ASSERT_TRUE(ReadyForTyping(window)) << "the window has no focus after the restart";
    }

    LoopbackServer server;
    ReportingPages pages{server};
    Installation program{server};
    pid_t pid = -1;
    x11::WindowId window = 0;
    std::size_t widthsBeforeStep = 0;  // the page's width reports before the step's key
    int heightBeforeStep = -1;         // the page's height, as it last said before the step's key
    int heightBeforeFind = -1;         // the page's height before the find bar opened

private:
    std::vector<std::string> environment_;
    std::size_t typedAt_ = 0;
};

using Check = std::function<void(KeyRun&)>;

Check Shown(const std::string& path, int times) {
    return [=](KeyRun& run) {
        EXPECT_TRUE(run.server.WaitForRequest("/report?shown=" + path, times - 1)) << path << " was not shown " << times << " times";
    };
}

Check Requested(const std::string& target, int times = 1) {
    return [=](KeyRun& run) {
        EXPECT_TRUE(run.server.WaitForRequest(target, times - 1))
            << target << " was not asked for " << times << " times; since the scene was set: "
            << ::testing::PrintToString(run.Since());
    };
}

const Check Stopped = Requested("aborted /hold");

// Nothing is asked of the server, and the load in progress, if any, goes on.
const Check NothingHappens = [](KeyRun& run) {
    RunFor(1s);
    EXPECT_EQ(run.NavigationsSince(), std::vector<std::string>{});
};

Check FullScreen(bool on) {
    return [=](KeyRun& run) {
        EXPECT_TRUE(RunUntil([&] { return HasState(run.window, "_NET_WM_STATE_FULLSCREEN") == on; }))
            << (on ? "not full screen" : "still full screen");
        if (!on) {
            EXPECT_TRUE(RunUntil([&] { return HasState(run.window, "_NET_WM_STATE_MAXIMIZED_VERT") &&
                                              HasState(run.window, "_NET_WM_STATE_MAXIMIZED_HORZ"); }))
                << "not maximized again";
        }
    };
}

// The page, as wide in CSS pixels as the web view is in pixels (the window
// short of its right margin), divided by `level`, in a report since the
// step's key. The page's reports may reach the server out of order, so any
// of them may be the one.
Check Zoomed(double level) {
    return [=](KeyRun& run) {
        const int unzoomed = WindowSize(run.window).first - 10;
        const auto zoomedReported = [&] {
            const auto widths = run.pages.Widths();
            for (std::size_t i = run.widthsBeforeStep; i < widths.size(); ++i)
                if (std::abs(widths[i] * level - unzoomed) <= 2) return true;
            return false;
        };
        EXPECT_TRUE(RunUntil(zoomedReported)) << "no report of a page " << unzoomed / level << " px wide; "
                                              << unzoomed << " px unzoomed";
    };
}

// Windows of the program besides the main window.
std::vector<x11::WindowId> OtherWindows(const KeyRun& run) {
    auto windows = WindowsOf(run.pid);
    std::erase(windows, run.window);
    return windows;
}

// A window of the program's besides the main one: a menu (which takes the
// keyboard without the X focus), or a box, which must be seen on top and
// focused too.
Check Opens(const char* what, bool focused = true) {
    return [=](KeyRun& run) {
        ASSERT_TRUE(RunUntil([&] { return OtherWindows(run).size() == 1; })) << "no " << what << " appears";
        if (focused) {
            EXPECT_TRUE(RunUntil([&] { return x11::IsSeenOnTop(OtherWindows(run).front()); }))
                << "the " << what << " is not on top and focused";
        }
    };
}
const Check MenuOpens = Opens("menu", false);

Check Closes(const char* what) {
    return [=](KeyRun& run) {
        EXPECT_TRUE(RunUntil([&] { return OtherWindows(run).empty(); })) << "the " << what << " stays";
        EXPECT_TRUE(RunUntil([&] { return x11::IsSeenOnTop(run.window); })) << "the window is not in front again";
    };
}

// Escape went to what it closed: the load goes on.
Check ClosesWhileTheLoadGoesOn(const char* what) {
    return [=](KeyRun& run) {
        Closes(what)(run);
        RunFor(300ms);
        EXPECT_EQ(run.server.Count("aborted /hold"), 0) << "the load was stopped instead";
    };
}

// The find bar, open, takes its height from the page's.
const Check FindBarOpens = [](KeyRun& run) {
    run.heightBeforeFind = run.heightBeforeStep;
    EXPECT_TRUE(RunUntil([&] { return run.pages.Last("height") < run.heightBeforeFind; }))
        << "the page is as high as before: no find bar";
};

// Closed, it takes no space: the page has its height back.
const Check FindBarCloses = [](KeyRun& run) {
    EXPECT_TRUE(RunUntil([&] { return run.pages.Last("height") == run.heightBeforeFind; }))
        << "the page is " << run.pages.Last("height") << " px high, not " << run.heightBeforeFind
        << " as before the find bar opened";
};

// The word found is selected on the page, and the page scrolled down to it.
Check Found(const std::string& text) {
    return [=](KeyRun& run) {
        EXPECT_TRUE(RunUntil([&] { return run.pages.Selection() == text; }))
            << "the page's selection is \"" << run.pages.Selection() << "\", not \"" << text << "\"";
        EXPECT_TRUE(RunUntil([&] { return run.pages.Last("scroll") > 1000; }))
            << "the page is scrolled to " << run.pages.Last("scroll") << ", not down to the word";
    };
}

// Nothing found: nothing selected, nothing scrolled.
const Check NothingFound = [](KeyRun& run) {
    RunFor(1s);
    EXPECT_EQ(run.pages.Selection(), "");
    EXPECT_LE(run.pages.Last("scroll"), 0);
};

// One key (or "click N" of a mouse button over the web view), typed once,
// and what comes of it.
struct Step {
    std::string Key;
    Check Expect;
};

struct KeyCase {
    const char* Effect;
    Scene Where;
    std::vector<Step> Steps;
};

// Every case on a program of its own.
void RunCases(std::span<const KeyCase> cases) {
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.Effect);
        KeyRun run;
        ASSERT_NO_FATAL_FAILURE(run.Start(c.Where));
        for (const Step& step : c.Steps) {
            SCOPED_TRACE(step.Key);
            run.widthsBeforeStep = run.pages.Widths().size();
            run.heightBeforeStep = run.pages.Last("height");
            if (step.Key.starts_with("click ")) {
                ClickInWebView(run.window, std::stoi(step.Key.substr(6)));
            } else {
                x11::Type({step.Key.c_str()});
                RunFor(100ms);
            }
            if (step.Expect) {
                ASSERT_NO_FATAL_FAILURE(step.Expect(run));
            }
        }
    }
}

class KeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!OnX11())
            GTEST_SKIP() << "keys are typed with xdotool, which reaches X11 windows only; a Wayland compositor "
                            "takes no input from other clients";
    }
};

TEST_F(KeysTest, BrowserMenuKeysActOnTheWebView) {
    const KeyCase cases[] = {
        {"F5 reloads",                      Scene::FirstPage,   {{"F5",          Requested("/", 2)}}},
        {"Ctrl+R reloads",                  Scene::FirstPage,   {{"ctrl+r",      Requested("/", 2)}}},
        {"the Reload key reloads",          Scene::FirstPage,   {{"XF86Reload",  Requested("/", 2)}}},
        {"Alt+Left goes back",              Scene::SecondPage,  {{"alt+Left",    Shown("/", 2)}}},
        {"the Back key goes back",          Scene::SecondPage,  {{"XF86Back",    Shown("/", 2)}}},
        {"Alt+Right goes forward",          Scene::BackAtFirst, {{"alt+Right",   Shown("/next", 2)}}},
        {"the Forward key goes forward",    Scene::BackAtFirst, {{"XF86Forward", Shown("/next", 2)}}},
        {"Alt+Home goes to the start page", Scene::SecondPage,  {{"alt+Home",    Shown("/", 2)}}},
        {"the Home key goes there too",     Scene::SecondPage,  {{"XF86HomePage", Shown("/", 2)}}},
        {"Escape stops a load",             Scene::Loading,     {{"Escape",      Stopped}}},
        {"the Stop key stops a load",       Scene::Loading,     {{"XF86Stop",    Stopped}}},
        {"Escape with nothing to stop",     Scene::FirstPage,   {{"Escape",      NothingHappens}}},
    };
    RunCases(cases);
}

// The search page is on the public web, which the program does not ask for
// while the system reports no network; it comes through the proxy to the
// server. The entry runs in a network of its own where it can make one.
TEST_F(KeysTest, SearchKeysAskForTheSearchPage) {
    if (!g_network_monitor_get_network_available(g_network_monitor_get_default()))
        GTEST_SKIP() << "the system reports no network here, and the search page is refused without one; "
                        "as root, tests/gui/with-network makes one of its own";
    const KeyCase cases[] = {
        {"Ctrl+K searches",         Scene::FirstPage, {{"ctrl+k",     Requested("CONNECT duckduckgo.com")}}},
        {"the Search key searches", Scene::FirstPage, {{"XF86Search", Requested("CONNECT duckduckgo.com")}}},
    };
    RunCases(cases);
}

// Escape closes what is open before it stops anything.
TEST_F(KeysTest, EscapeClosesMenusAndBoxesWhileAPageLoads) {
    const KeyCase cases[] = {
        {"a menu", Scene::Loading, {
            {"F10",    MenuOpens},
            {"Escape", ClosesWhileTheLoadGoesOn("menu")},
            {"Escape", Stopped}}},
        // The Browser menu is the last: Left from the first menu. About is its
        // seventh item; Stop is offered, as a page loads.
        {"the About box", Scene::Loading, {
            {"F10",    MenuOpens},
            {"Left",   MenuOpens},
            {"Down", {}}, {"Down", {}}, {"Down", {}}, {"Down", {}}, {"Down", {}}, {"Down", {}},
            {"Return", Opens("About box")},
            {"Escape", ClosesWhileTheLoadGoesOn("About box")},
            {"F5",     Requested("/hold", 2)}}},
    };
    RunCases(cases);
}

// The Browser menu's items keep their places whether or not a page loads:
// About is six steps down on a fresh window too, and nothing is asked of the
// server on the way.
TEST_F(KeysTest, AboutIsSixStepsDownTheBrowserMenuWithNothingLoading) {
    const KeyCase cases[] = {
        {"the About box", Scene::FirstPage, {
            {"F10",    MenuOpens},
            {"Left",   MenuOpens},
            {"Down", {}}, {"Down", {}}, {"Down", {}}, {"Down", {}}, {"Down", {}}, {"Down", {}},
            {"Return", Opens("About box")},
            {"Escape", [](KeyRun& run) {
                Closes("About box")(run);
                NothingHappens(run);
            }}}},
    };
    RunCases(cases);
}

TEST_F(KeysTest, WindowKeys) {
    const KeyCase cases[] = {
        {"F11 fills the screen and gives it back", Scene::FirstPage, {
            {"F11", FullScreen(true)},
            {"F11", FullScreen(false)}}},
        {"Ctrl+plus zooms in",                     Scene::FirstPage, {{"ctrl+plus",     Zoomed(1.1)}}},
        {"Ctrl+equal zooms in",                    Scene::FirstPage, {{"ctrl+equal",    Zoomed(1.1)}}},
        {"Ctrl with the keypad's plus zooms in",   Scene::FirstPage, {{"ctrl+KP_Add",   Zoomed(1.1)}}},
        {"Ctrl+minus zooms out",                   Scene::FirstPage, {{"ctrl+minus",    Zoomed(0.9)}}},
        {"Ctrl with the keypad's minus zooms out", Scene::FirstPage, {{"ctrl+KP_Subtract", Zoomed(0.9)}}},
        {"Ctrl+0 gives the normal size back",      Scene::FirstPage, {
            {"ctrl+plus",  Zoomed(1.1)},
            {"ctrl+plus",  Zoomed(1.2)},
            {"ctrl+0",     Zoomed(1.0)}}},
        {"Ctrl+P opens the print dialog, Escape closes it", Scene::FirstPage, {
            {"ctrl+p", Opens("print dialog")},
            {"Escape", Closes("print dialog")},
            {"F5",     Requested("/", 2)}}},
    };
    RunCases(cases);
}

TEST_F(KeysTest, FindInThePage) {
    const KeyCase cases[] = {
        {"Ctrl+F finds a word, whatever its case, and Escape closes the bar", Scene::LongPage, {
            {"ctrl+f", FindBarOpens},
            {"n", {}}, {"e", {}}, {"e", {}}, {"d", {}}, {"l", {}}, {"e", Found("Needle")},
            {"Escape", FindBarCloses}}},
        {"a word the page does not hold", Scene::LongPage, {
            {"ctrl+f", FindBarOpens},
            {"q", {}}, {"x", {}}, {"z", NothingFound},
            {"Escape", FindBarCloses}}},
        {"F3 opens the bar too", Scene::LongPage, {{"F3", FindBarOpens}, {"Escape", FindBarCloses}}},
        // Escape is the bar's while it is open; then Stop's again.
        {"Escape closes the bar while a page loads, and stops it next", Scene::Loading, {
            {"ctrl+f", {}},
            {"Escape", [](KeyRun& run) {
                RunFor(1s);
                EXPECT_EQ(run.server.Count("aborted /hold"), 0) << "the load was stopped instead";
            }},
            {"Escape", Stopped}}},
    };
    RunCases(cases);
}

// Once a box or a menu is closed, the keys are the page's again, not the
// menu caption's that opened it: End scrolls the long page down.
const Check TheKeysAreThePagesAgain = [](KeyRun& run) {
    x11::Type({"End"});
    EXPECT_TRUE(RunUntil([&] { return run.pages.Last("scroll") > 1000; }))
        << "End did not reach the page: it is scrolled to " << run.pages.Last("scroll");
};

TEST_F(KeysTest, AfterABoxOrAMenuTheKeyboardIsOnThePage) {
    const KeyCase cases[] = {
        {"a menu, closed with Escape", Scene::LongPage, {
            {"F10",    MenuOpens},
            {"Escape", [](KeyRun& run) {
                Closes("menu")(run);
                TheKeysAreThePagesAgain(run);
            }}}},
        {"the About box, from the Browser menu", Scene::LongPage, {
            {"F10",    MenuOpens},
            {"Left",   MenuOpens},
            {"Down", {}}, {"Down", {}}, {"Down", {}}, {"Down", {}}, {"Down", {}}, {"Down", {}},
            {"Return", Opens("About box")},
            {"Return", [](KeyRun& run) {
                Closes("About box")(run);
                TheKeysAreThePagesAgain(run);
            }}}},
        {"the print dialog", Scene::LongPage, {
            {"ctrl+p", Opens("print dialog")},
            {"Escape", [](KeyRun& run) {
                Closes("print dialog")(run);
                TheKeysAreThePagesAgain(run);
            }}}},
    };
    RunCases(cases);
}

// One level for the window: kept for the next product and the next run.
TEST_F(KeysTest, ZoomIsKeptAcrossProductsAndRestarts) {
    KeyRun run;
    ASSERT_NO_FATAL_FAILURE(run.Start(Scene::FirstPage));
    run.widthsBeforeStep = run.pages.Widths().size();
    x11::Type({"ctrl+plus"});
    RunFor(100ms);
    ASSERT_NO_FATAL_FAILURE(Zoomed(1.1)(run));

    // Volcanos, the ninth menu; its second item, "Solar", a page of the server's.
    run.widthsBeforeStep = run.pages.Widths().size();
    x11::Type({"F10", "Right", "Right", "Right", "Right", "Right", "Right", "Right", "Right", "Down", "Return"});
    ASSERT_TRUE(run.server.WaitForRequest("/report?shown=/data/data.html"))
        << "the product was not shown; since the start: " << ::testing::PrintToString(run.Since());
    ASSERT_NO_FATAL_FAILURE(Zoomed(1.1)(run));

    RunFor(300ms);
    run.widthsBeforeStep = run.pages.Widths().size();
    ASSERT_NO_FATAL_FAILURE(run.Restart());
    ASSERT_NO_FATAL_FAILURE(Zoomed(1.1)(run));
    EXPECT_EQ(ReadFile(run.program.StateFile()), "[Window]\nZoom=1.10\n");
}

TEST_F(KeysTest, MouseBackAndForwardButtons) {
    const KeyCase cases[] = {
        {"the back button goes back",       Scene::SecondPage,  {{"click 8", Shown("/", 2)}}},
        {"the forward button goes forward", Scene::BackAtFirst, {{"click 9", Shown("/next", 2)}}},
    };
    RunCases(cases);
}

// As the close button does: the image page goes with the window.
TEST_F(KeysTest, CtrlQClosesTheProgramAndRemovesItsImagePage) {
    KeyRun run;
    const auto page = run.program.ProgramDirectory() / "temp.htm";
    ASSERT_NO_FATAL_FAILURE(run.Start(Scene::FirstPage));
    // SateLilite, the fourth menu; its eighth item, "North America Infared Satellite".
    x11::Type({"F10", "Right", "Right", "Right", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Return"});
    ASSERT_TRUE(run.server.WaitForRequest("/satellite_images/national.jpg"));
    ASSERT_TRUE(std::filesystem::exists(page));
    RunFor(100ms);
    x11::Type({"ctrl+q"});
    const auto status = WaitForExit(run.pid, 15s);
    EXPECT_EQ(status, 0);
    if (status) run.pid = -1;
    EXPECT_FALSE(std::filesystem::exists(page));
    EXPECT_TRUE(std::filesystem::exists(run.program.ProgramDirectory() / "DroughtWatch.htm"));
}

}  // namespace
}  // namespace nimbrel::testing
