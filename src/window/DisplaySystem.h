#pragma once

#include <gtk/gtk.h>

namespace nimbrel {

// Where the display systems the window runs on differ. On X11 a program may
// maximize itself at any time, raise itself and read whether it is
// minimized. On Wayland the compositor decides: a window is configured before
// it may be maximized, it is raised only with an activation token that a
// person's input gave, and it is never told that it was minimized.
enum class DisplaySystem { X11, Wayland, Other };

DisplaySystem DisplaySystemOf(GtkWindow* window);

// Shows the window for the first time, maximized. On Wayland the request
// waits for the compositor's first configure: a compositor may answer a
// maximize that comes before it with a size of 0 x 0, and end a window that
// does not take that size.
void ShowMaximized(GtkWindow* window);

// Asks the display system to bring the window to the front. Where it refuses
// (Wayland without an activation token from a person's input), the same
// request marks the window as needing attention.
void BringToFront(GtkWindow* window);

// Whether the window is minimized, as far as the display system tells. Wayland
// never tells: there a minimized window reads as not minimized, and bringing
// it to the front is the compositor's decision.
bool IsMinimized(GtkWindow* window);

}  // namespace nimbrel
