#include "DisplaySystem.h"

#include <gdk/wayland/gdkwayland.h>
#include <gdk/x11/gdkx.h>

namespace nimbrel {
namespace {

gboolean MaximizeOnFirstFrame(GtkWidget* window, GdkFrameClock*, gpointer) {
    // A window of fixed size is not maximized by every compositor.
    gtk_window_set_resizable(GTK_WINDOW(window), TRUE);
    gtk_window_maximize(GTK_WINDOW(window));
    return G_SOURCE_REMOVE;
}

}  // namespace

DisplaySystem DisplaySystemOf(GtkWindow* window) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    if (GDK_IS_WAYLAND_DISPLAY(display)) return DisplaySystem::Wayland;
    if (GDK_IS_X11_DISPLAY(display)) return DisplaySystem::X11;
    return DisplaySystem::Other;
}

void ShowMaximized(GtkWindow* window) {
    if (DisplaySystemOf(window) == DisplaySystem::Wayland) {
        // A Wayland surface draws its first frame only once its first
        // configure has arrived: that frame is the earliest safe moment.
        gtk_widget_add_tick_callback(GTK_WIDGET(window), MaximizeOnFirstFrame, nullptr, nullptr);
    } else {
        gtk_window_maximize(window);
    }
    BringToFront(window);
}

void BringToFront(GtkWindow* window) {
    // X11: the window manager raises and focuses the window, or marks it as
    // demanding attention. Wayland: GTK asks for an xdg-activation token and
    // activates with it; a compositor that finds no person's input behind
    // the token marks the window as needing attention instead of raising it.
    gtk_window_present(window);
}

bool IsMinimized(GtkWindow* window) {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    return surface && GDK_IS_TOPLEVEL(surface) &&
           (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_MINIMIZED);
}

}  // namespace nimbrel
