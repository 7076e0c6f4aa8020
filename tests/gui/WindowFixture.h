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
// a loopback server, in an application directory of its own.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override { StartWindow(); }
    void TearDown() override;

    // Starts the window; the start page has been asked for when it returns.
    void StartWindow(const std::string& extraSettings = {});
    void Choose(const std::string& entry);
    void Activate(const char* action);
    void CloseWindow();
    bool WindowAlive() const { return window_ != nullptr; }

    // Waits until the web view shows `uri` and has finished loading it.
    bool WaitForPage(const std::string& uri);
    std::string CurrentUri() const;
    std::string WebAddress(const std::string& path) const { return "http://" + server.HostAndPort() + path; }
    bool IsMaximized() const { return gtk_window_is_maximized(window_->Window()); }

    LoopbackServer server;
    ScratchDirectory scratch{"window"};
    std::filesystem::path appDirectory;
    std::filesystem::path settingsFile;
    std::filesystem::path stateFile;  // kept across the windows of one test
    MainWindow* window_ = nullptr;
    GtkWindow* gtkWindow_ = nullptr;  // cleared when the window is destroyed
};

}  // namespace nimbrel::testing
