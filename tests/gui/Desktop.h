#pragma once

// The program's windows on an X desktop, and clicks sent with xdotool. Adds
// to the X11 helpers of Harness.h and the program helpers of Program.h.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "Harness.h"
#include "Program.h"

namespace nimbrel::testing {

// True when the program's windows are X windows: only there can a test type
// into them and read their state from outside.
bool OnX11();

// The visible windows of a process.
std::vector<x11::WindowId> WindowsOf(pid_t pid);
bool HasState(x11::WindowId window, const std::string& atom);

// Waits until the window holds the keyboard focus by itself, as it does at
// start, and puts the pointer in the screen's corner, where no menu opens
// under it. False when the focus never comes.
bool ReadyForTyping(x11::WindowId window);
// The window's width and height in pixels.
std::pair<int, int> WindowSize(x11::WindowId window);
// The pointer to the middle of the window's lower half (the web view), and a click of `button`.
void ClickInWebView(x11::WindowId window, int button);

}  // namespace nimbrel::testing
