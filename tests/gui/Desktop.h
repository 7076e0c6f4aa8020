#pragma once

// The program as a person meets it on an X desktop: its own process in a
// directory of its own, its windows found on the display, keys and clicks
// sent with xdotool.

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

// The visible X windows whose name is exactly `name`, and those of a process.
std::vector<std::string> WindowsNamed(const std::string& name);
std::vector<std::string> WindowsOf(pid_t pid);
// Waits for the program's main window; gives up at once when the program has ended.
std::optional<std::string> WaitForMainWindow(pid_t pid);

// The window with the keyboard focus.
std::string FocusedWindow();
// The window manager's state atoms of a window (_NET_WM_STATE_FULLSCREEN, ...).
std::vector<std::string> WindowState(const std::string& id);
bool HasState(const std::string& id, const std::string& atom);

// Runs xdotool with these arguments and waits for it.
void Xdotool(std::initializer_list<std::string> arguments);
// Focuses the window and puts the pointer in the screen's corner, where no
// menu opens under it.
void FocusForTyping(const std::string& id);
// Types keys one after another, about 100 ms apart, each once.
void Type(const std::vector<std::string>& keys);
// The pointer to the middle of the window's lower half (the web view), and a click of `button`.
void ClickInWebView(const std::string& id, int button);

}  // namespace nimbrel::testing
