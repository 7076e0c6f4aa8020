#pragma once

#include <gtk/gtk.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "Harness.h"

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

// Makes the display reachable from `runtimeDirectory`, a runtime directory
// a test gives a program of its own: on Wayland the compositor's socket is
// found there by its name.
void ShareDisplayWith(const std::filesystem::path& runtimeDirectory);

// The display as a person sees it and acts on it, on Wayland, where no
// client can see another's windows and xdotool cannot type: the same answers
// as the x11 functions of Harness.h. Windows are found by their titles on the
// accessibility bus; keys and the pointer are the compositor's virtual
// devices.
namespace wayland {
std::vector<x11::WindowId> WindowsNamed(const std::string& name);
// The window that holds the focus the compositor gave it.
x11::WindowId ActiveWindow();
// A client cannot read the stacking on Wayland. What a person sees on top
// is the window with the focus (the compositor raises what it focuses), so
// the list ends with it; the others follow in no particular order before it.
std::vector<x11::WindowId> Stacking();
bool IsViewable(x11::WindowId window);
// "_NET_WM_STATE_MAXIMIZED_VERT" and "_HORZ" for a window that fills the
// screen: the state itself is between the window and the compositor.
std::vector<std::string> WindowState(x11::WindowId window);
// Where the window stands and its size, in the compositor's logical pixels,
// as the window tells the accessibility bus; 0 x 0 when it cannot be read.
struct Extents {
    int X = 0, Y = 0, Width = 0, Height = 0;
};
Extents WindowExtents(x11::WindowId window);
// The screen's size in the compositor's logical pixels: its monitor's
// pixels over the monitor's scale (with-wayland --scale).
std::pair<int, int> LogicalScreenSize();
void Type(const std::vector<const char*>& keys);
void PointerToCorner();
}  // namespace wayland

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
