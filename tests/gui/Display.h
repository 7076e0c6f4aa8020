#pragma once

#include <gtk/gtk.h>

#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace nimbrel::testing {

// What a test sees of the display it runs on: an X server (tests/gui/with-display)
// or a Wayland compositor (tests/gui/with-wayland).
bool OnWayland();

// A keyboard and a pointer for the whole session. On Wayland they are the
// compositor's own virtual devices, made through mutter's remote desktop
// interface when the test program starts: without a keyboard there is no
// keyboard focus, and a window is never active. Nothing to do on X11, nor on
// a compositor that makes no virtual devices.
void PrepareSeat();

// What a person does, on Wayland, where xdotool cannot: the same arguments as
// `xdotool key [--delay MS] [--clearmodifiers] KEY...` and `mousemove 0 0`.
// Focusing and activating are the compositor's: it focuses a new window
// itself, and a client cannot choose another.
void WaylandXdotool(const std::vector<const char*>& arguments);

// Makes the display reachable from `runtimeDirectory`, a runtime directory
// a test gives a program of its own: on Wayland the compositor's socket is
// found there by its name.
void ShareDisplayWith(const std::filesystem::path& runtimeDirectory);

// The visible windows of other programs whose title is exactly `title`, as
// the accessibility bus reports them: on Wayland a client has no other way
// to see another client's windows.
std::vector<std::string> AccessibleWindowsNamed(const std::string& title);

// What the compositor said it did, from the test's start: mutter's log of
// window operations and focus, one line an event.
class CompositorLog {
public:
    CompositorLog();  // from here on
    // Waits until a line written after this object was made matches `pattern`
    // (a GLib regular expression).
    bool WaitFor(const std::string& pattern, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    std::string Since() const;

private:
    std::size_t start_ = 0;
};

}  // namespace nimbrel::testing
