#pragma once

#include <gtk/gtk.h>

#include <chrono>
#include <optional>

namespace nimbrel {

// Where the display systems the window runs on differ. On X11 a program may
// maximize itself at any time, raise itself and read whether it is
// minimized; the window manager draws a frame round the window and knows the
// work area its panels leave. On Wayland the compositor decides: a window is
// configured before it may be maximized, it is raised only with an
// activation token that a person's input gave, it is never told that it was
// minimized, and GTK draws the window's frame itself. Every call into X11 or
// Wayland is here.
enum class DisplaySystem { X11, Wayland, Other };

DisplaySystem DisplaySystemOf(GtkWindow* window);

// Asks the display system to bring the window to the front. Where it refuses
// (Wayland without an activation token from a person's input), the same
// request marks the window as needing attention.
void BringToFront(GtkWindow* window);

// Whether the window is minimized, as far as the display system tells. Wayland
// never tells: there a minimized window reads as not minimized, and bringing
// it to the front is the compositor's decision.
bool IsMinimized(GtkWindow* window);

// How long the person at the desktop has not typed, clicked or moved the
// pointer, in any program: the X server's idle time (its screen saver
// extension). Nothing where the display system does not tell (Wayland).
std::optional<std::chrono::milliseconds> PersonIdleTime(GtkWindow* window);

// Marks the window as asking for attention, or takes the mark away: X11's
// urgency hint, which window managers show as "demands attention" and
// taskbars as a flashing button. Nothing elsewhere: a Wayland compositor
// marks a window itself when it refuses to raise it.
void SetDemandsAttention(GtkWindow* window, bool demands);

// The room a monitor leaves for windows: its work area where the display
// tells it (X11: without panels and docks), its whole area elsewhere. In
// GTK's pixels.
GdkRectangle WorkArea(GdkMonitor* monitor);
// Whether the display system tells the work area at all (X11 does).
bool HasWorkArea(GdkMonitor* monitor);

// The window manager's frame round a window (title bar, borders), in the
// display's own pixels. Only an X11 window manager draws one: elsewhere it is
// none.
struct FrameEdges {
    int left = 0, right = 0, top = 0, bottom = 0;
};
FrameEdges WindowManagerFrame(GdkSurface* surface);

// Calls `changed(surface, data)` whenever the window manager changes the
// frame round one of the display's surfaces without changing the window
// (X11: a resize handle goes once the window is of fixed size). Returns the
// watch's handler on `display`, 0 where there is nothing to watch;
// disconnecting it ends the watch.
gulong WatchWindowManagerFrames(GdkDisplay* display, void (*changed)(GdkSurface* surface, gpointer data),
                                gpointer data);

// Moves a window in its normal state, `width` by `height` with its `frame`,
// back inside `area`, where the display system lets a program place its own
// windows (X11). Sizes in the display's own pixels.
void KeepFrameInside(GdkSurface* surface, const GdkRectangle& area, const FrameEdges& frame, int width, int height);

}  // namespace nimbrel
