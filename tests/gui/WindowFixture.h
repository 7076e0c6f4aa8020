#pragma once

#include <gtest/gtest.h>

#include "Harness.h"
#include "ImagePage.h"
#include "MainWindow.h"

namespace nimbrel::testing {

// GTK and one application for the whole test program; the display comes
// from the test script.
class GtkEnvironment : public ::testing::Environment {
public:
    void SetUp() override;
    static GtkApplication* Application();
};

// The program's own window with its real web view, every endpoint pointed at
// a loopback server, in an application directory of its own. Page tests
// extend it: add routes to `server` before the page is asked for, or start
// the window yourself with other settings (override SetUp and call
// StartWindow).
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override { StartWindow(); }
    void TearDown() override;

    // Starts the window; the start page has been asked for and shown when it returns.
    void StartWindow(const std::string& extraSettings = {});
    // Starts the window and returns at once: before its first frame.
    void OpenWindow(const std::string& extraSettings = {});
    // What a click on the menu item for `entry` does: the window's "choose" action.
    void Choose(const std::string& entry);
    // One of the window's actions without a target, as the Browser menu and its keys fire them.
    void Activate(const char* action);
    void CloseWindow();
    bool WindowAlive() const { return window_ != nullptr; }

    // `seconds` ticks of the window's one-second timer, at once.
    void Tick(int seconds = 1);
    // A whole idle period of ticks, IdleWatchdog::RefreshSeconds: from a
    // count of 0 the idle refresh comes with the last tick, from any other
    // within the period.
    void TickToTheIdleRefresh();
    // The refresh comes with the tick that makes `seconds` and not before:
    // the ticks one short of it start no load in the view, the next one
    // does. Gives how many loads had started when the first was seen.
    int TickToARefreshAt(int seconds);

    WebKitWebView* View() const { return window_->Browser(); }
    // Waits until the web view shows `uri` and has finished loading it.
    bool WaitForPage(const std::string& uri, std::chrono::milliseconds timeout = 15s);
    std::string CurrentUri() const;
    // The page's answer to a script, as text; empty for null and undefined,
    // and when no answer comes within a few seconds (a page that spins
    // never answers).
    std::string Evaluate(const std::string& script);
    // A person's click of `button` at the middle of the web view, through
    // the display server (xdotool, so X11 only): the page sees a real
    // pointer event. The pointer comes from the screen's corner.
    void Click(int button = 1);

    std::string WebAddress(const std::string& path) const { return server.Uri(path); }
    bool IsMaximized() const { return gtk_window_is_maximized(window_->Window()); }

    LoopbackServer server;
    ScratchDirectory scratch{"window"};
    std::filesystem::path appDirectory;
    std::filesystem::path settingsFile;
    // Set before StartWindow to read product settings and to keep the last views; none when empty.
    std::filesystem::path productSettingsFile;
    std::filesystem::path lastViewsDirectory;
    std::filesystem::path stateFile;  // kept across the windows of one test
    // Set before StartWindow to lay an update of the catalogue (its
    // endpoints.ini and products.ini) under the settings; none when empty.
    std::filesystem::path updateDirectory;
    MainWindow* window_ = nullptr;
    GtkWindow* gtkWindow_ = nullptr;  // cleared when the window is destroyed
};

}  // namespace nimbrel::testing
