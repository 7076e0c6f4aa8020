#include "WindowState.h"

#include <initializer_list>

#include "DisplaySystem.h"

namespace nimbrel {
namespace {

constexpr const char* StateKey = "nimbrel-window-state";

}  // namespace

WindowState& WindowState::Attach(GtkWindow* window, void (*changed)(gpointer), gpointer data) {
    auto* state = new WindowState(window, changed, data);
    g_object_set_data_full(G_OBJECT(window), StateKey, state,
                           [](gpointer attached) { delete static_cast<WindowState*>(attached); });
    return *state;
}

WindowState& WindowState::Of(GtkWindow* window) {
    return *static_cast<WindowState*>(g_object_get_data(G_OBJECT(window), StateKey));
}

WindowState::WindowState(GtkWindow* window, void (*changed)(gpointer), gpointer data)
    : window_(window), changed_(changed), changedData_(data) {
    g_signal_connect(window_, "realize", G_CALLBACK(+[](GtkWidget*, gpointer self) {
        static_cast<WindowState*>(self)->WatchSurface();
    }), this);
    g_signal_connect(window_, "unrealize", G_CALLBACK(+[](GtkWidget*, gpointer self) {
        static_cast<WindowState*>(self)->ForgetSurface();
    }), this);
}

WindowState::~WindowState() = default;

void WindowState::ShowMaximized() {
    if (DisplaySystemOf(window_) == DisplaySystem::Wayland) {
        // A Wayland surface draws its first frame only once its first
        // configure has arrived, and a compositor may answer a maximize that
        // comes before that with a size of 0 x 0, and end a window that does
        // not take it; mutter passes over a maximize that comes before the
        // first frame is on screen. The end of the first frame is the
        // earliest moment that holds everywhere.
        BringToFront(window_);
        MaximizeAfterFrame();
    } else {
        gtk_window_maximize(window_);
        BringToFront(window_);
    }
}

// The window manager may forget that a window was maximized when it fills
// the screen: the window goes back to maximized by its own rule for its state.
void WindowState::ToggleFullscreen() {
    if (gtk_window_is_fullscreen(window_)) {
        gtk_window_unfullscreen(window_);
    } else {
        gtk_window_fullscreen(window_);
    }
}

// A maximize asked for while the window is iconic is lost on the way (from
// the normal state it came back normal), so it is asked for once the window
// is back.
void WindowState::RestoreMaximized() {
    maximizeWhenRestored_ = true;
    gtk_window_unminimize(window_);
}

void WindowState::WatchSurface() {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window_));
    for (const char* change : {"notify::state", "notify::width", "notify::height"})
        g_signal_connect(surface, change, G_CALLBACK(+[](GObject* changed, GParamSpec*, gpointer self) {
            static_cast<WindowState*>(self)->OnStateOrSize(GDK_SURFACE(changed));
        }), this);
}

// The surface and its frame clock go when the window is unrealized, before
// it is destroyed: their handlers go while both are still there, and so does
// a maximize that waited for a frame that will not come.
void WindowState::ForgetSurface() {
    g_signal_handlers_disconnect_by_data(gtk_native_get_surface(GTK_NATIVE(window_)), this);
    if (afterPaint_) g_signal_handler_disconnect(gtk_widget_get_frame_clock(GTK_WIDGET(window_)), afterPaint_);
    afterPaint_ = 0;
}

void WindowState::OnStateOrSize(GdkSurface* surface) {
    // Focus is part of the state too, but losing it is no resize: answering it
    // would answer every other window's coming to the front.
    const GdkToplevelState state = GdkToplevelState(
        gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) &
        (GDK_TOPLEVEL_STATE_MINIMIZED | GDK_TOPLEVEL_STATE_MAXIMIZED | GDK_TOPLEVEL_STATE_FULLSCREEN));
    const int width = gdk_surface_get_width(surface);
    const int height = gdk_surface_get_height(surface);
    // The window manager drops "maximized" while the window is full screen,
    // and on the way out the window is for a moment normal.
    const GdkToplevelState before = lastState_;
    if ((state & GDK_TOPLEVEL_STATE_FULLSCREEN) && !(before & GDK_TOPLEVEL_STATE_FULLSCREEN))
        maximizedBeforeFullscreen_ = before & GDK_TOPLEVEL_STATE_MAXIMIZED;
    const bool leftFullscreen = (before & GDK_TOPLEVEL_STATE_FULLSCREEN) && !(state & GDK_TOPLEVEL_STATE_FULLSCREEN);
    if (leftFullscreen && maximizedBeforeFullscreen_ && !(state & GDK_TOPLEVEL_STATE_MAXIMIZED))
        maximizeWhenRestored_ = true;
    if (maximizeWhenRestored_ && !(state & GDK_TOPLEVEL_STATE_MINIMIZED)) {
        maximizeWhenRestored_ = false;
        MaximizeAfterFrame();
    }
    if (state == lastState_ && width == lastWidth_ && height == lastHeight_) return;
    lastState_ = state;
    lastWidth_ = width;
    lastHeight_ = height;
    changed_(changedData_);
}

// A window that has just come back (from minimized, from full screen) is
// maximized once its next frame is drawn: the window manager passes over a
// maximize that comes while the window is still on its way.
void WindowState::MaximizeAfterFrame() {
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window_));
    if (!clock || afterPaint_) return;
    afterPaint_ = g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock* painted, gpointer data) {
        auto* self = static_cast<WindowState*>(data);
        g_signal_handler_disconnect(painted, self->afterPaint_);
        self->afterPaint_ = 0;
        gtk_window_maximize(self->window_);
    }), this);
}

}  // namespace nimbrel
