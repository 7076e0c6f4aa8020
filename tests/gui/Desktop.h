#pragma once

// The program as a person meets it on an X desktop: its own process in a
// directory of its own, its windows found on the display, keys and clicks
// sent with xdotool. Adds to the X11 helpers of Harness.h.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "Harness.h"

namespace nimbrel::testing {

// The main window's caption.
extern const std::string Caption;

// One copy of the program, installed in a directory of its own with the local
// pages beside it, its own runtime and settings directories, and every
// endpoint pointed at `hostAndPort`.
class ProgramCopy {
public:
    explicit ProgramCopy(const std::string& hostAndPort);

    // Starts the program with `environment` ("NAME=value") added to the test's own.
    pid_t Launch(const std::vector<std::string>& environment = {}) const;
    const std::filesystem::path& ProgramDirectory() const { return program_; }

private:
    ScratchDirectory scratch_;
    std::filesystem::path program_;
    std::filesystem::path runtime_;
    std::filesystem::path config_;
};

// The exit status once the process has ended, or nothing while it still runs.
std::optional<int> WaitForExit(pid_t pid, std::chrono::milliseconds timeout);
// Not yet ended: an ended child stays a zombie until it is waited for.
bool IsRunning(pid_t pid);
// Ends a copy as a logout does; it must close cleanly. One that does not is killed.
void EndProgram(pid_t pid);

// True when the program's windows are X windows: only there can a test type
// into them and read their state from outside.
bool OnX11();

// The visible windows of a process.
std::vector<x11::WindowId> WindowsOf(pid_t pid);
// Waits for the program's main window; gives up at once when the program has ended.
std::optional<x11::WindowId> WaitForMainWindow(pid_t pid);
bool HasState(x11::WindowId window, const std::string& atom);

// Focuses the window and puts the pointer in the screen's corner, where no
// menu opens under it.
void FocusForTyping(x11::WindowId window);
// The pointer to the middle of the window's lower half (the web view), and a click of `button`.
void ClickInWebView(x11::WindowId window, int button);

}  // namespace nimbrel::testing
