#include "DisplaySystem.h"

#include <algorithm>

#include <gdk/wayland/gdkwayland.h>
#include <gdk/x11/gdkx.h>
#include <X11/Xatom.h>
#include <X11/extensions/scrnsaver.h>

// GTK 4.18 deprecates its X11 backend as a whole, with no successor; this
// file is where the program speaks X11, and X11 stays a platform of its own.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace nimbrel {
namespace {

struct FrameWatch {
    void (*Changed)(GdkSurface*, gpointer);
    gpointer Data;
};

gboolean OnXEvent(GdkX11Display* display, const XEvent* event, gpointer data) {
    if (event->type != PropertyNotify ||
        event->xproperty.atom != gdk_x11_get_xatom_by_name_for_display(GDK_DISPLAY(display), "_NET_FRAME_EXTENTS"))
        return FALSE;
    GdkSurface* surface = gdk_x11_surface_lookup_for_display(display, event->xproperty.window);
    const auto* watch = static_cast<FrameWatch*>(data);
    if (surface) watch->Changed(surface, watch->Data);
    return FALSE;
}

}  // namespace

DisplaySystem DisplaySystemOf(GtkWindow* window) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    if (GDK_IS_WAYLAND_DISPLAY(display)) return DisplaySystem::Wayland;
    if (GDK_IS_X11_DISPLAY(display)) return DisplaySystem::X11;
    return DisplaySystem::Other;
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

std::optional<std::chrono::milliseconds> PersonIdleTime(GtkWindow* window) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    if (!GDK_IS_X11_DISPLAY(display)) return std::nullopt;
    Display* xdisplay = gdk_x11_display_get_xdisplay(display);
    int event = 0, error = 0;
    if (!XScreenSaverQueryExtension(xdisplay, &event, &error)) return std::nullopt;
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    if (!info) return std::nullopt;
    std::optional<std::chrono::milliseconds> idle;
    if (XScreenSaverQueryInfo(xdisplay, DefaultRootWindow(xdisplay), info))
        idle = std::chrono::milliseconds(info->idle);
    XFree(info);
    return idle;
}

void SetDemandsAttention(GtkWindow* window, bool demands) {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    if (surface && GDK_IS_X11_SURFACE(surface)) gdk_x11_surface_set_urgency_hint(surface, demands);
}

GdkRectangle WorkArea(GdkMonitor* monitor) {
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    if (GDK_IS_X11_MONITOR(monitor)) gdk_x11_monitor_get_workarea(monitor, &area);
    return area;
}

bool HasWorkArea(GdkMonitor* monitor) { return GDK_IS_X11_MONITOR(monitor); }

FrameEdges WindowManagerFrame(GdkSurface* surface) {
    FrameEdges edges;
    if (!GDK_IS_X11_SURFACE(surface)) return edges;
    GdkDisplay* display = gdk_surface_get_display(surface);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(gdk_x11_display_get_xdisplay(display), gdk_x11_surface_get_xid(surface),
                           gdk_x11_get_xatom_by_name_for_display(display, "_NET_FRAME_EXTENTS"), 0, 4, False,
                           XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
        type == XA_CARDINAL && format == 32 && count == 4) {
        const auto* extents = reinterpret_cast<const long*>(data);  // Xlib hands 32-bit items as longs
        edges = {int(extents[0]), int(extents[1]), int(extents[2]), int(extents[3])};
    }
    if (data) XFree(data);
    return edges;
}

gulong WatchWindowManagerFrames(GdkDisplay* display, void (*changed)(GdkSurface*, gpointer), gpointer data) {
    if (!GDK_IS_X11_DISPLAY(display)) return 0;
    return g_signal_connect_data(display, "xevent", G_CALLBACK(OnXEvent), new FrameWatch{changed, data},
                                 [](gpointer watch, GClosure*) { delete static_cast<FrameWatch*>(watch); },
                                 GConnectFlags(0));
}

void KeepFrameInside(GdkSurface* surface, const GdkRectangle& area, const FrameEdges& frame, int width, int height) {
    if (!GDK_IS_X11_SURFACE(surface)) return;
    Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
    const Window window = gdk_x11_surface_get_xid(surface);
    int x = 0, y = 0;
    Window child = 0;
    if (!XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child)) return;
    // The frame's outer corner, where a north-west gravity window is placed.
    const int left = x - frame.left;
    const int top = y - frame.top;
    const int outerWidth = width + frame.left + frame.right;
    const int outerHeight = height + frame.top + frame.bottom;
    const int newLeft = std::max(area.x, std::min(left, area.x + area.width - outerWidth));
    const int newTop = std::max(area.y, std::min(top, area.y + area.height - outerHeight));
    if (newLeft != left || newTop != top) XMoveWindow(display, window, newLeft, newTop);
}

}  // namespace nimbrel

G_GNUC_END_IGNORE_DEPRECATIONS
