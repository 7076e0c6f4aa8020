#include "NormalSize.h"

#include <algorithm>
#include <cmath>

#ifdef GDK_WINDOWING_X11
#include <X11/Xatom.h>
#include <gdk/x11/gdkx.h>
#endif

namespace nimbrel {
namespace {

struct Fit {
    GtkWindow* window;
    GtkWidget* content;
    int width;
    int height;
};

struct Edges {
    int left = 0, right = 0, top = 0, bottom = 0;
};

// The room a monitor leaves for windows: its work area where the display
// tells it (X11: without panels and docks), its whole area elsewhere.
GdkRectangle WorkArea(GdkMonitor* monitor) {
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
#ifdef GDK_WINDOWING_X11
    if (GDK_IS_X11_MONITOR(monitor)) gdk_x11_monitor_get_workarea(monitor, &area);
#endif
    return area;
}

// The window manager's frame round the window (title bar, borders), in
// GTK's pixels. Only an X11 window manager draws one: on Wayland GTK draws
// its own, inside the window.
Edges Frame(GdkSurface* surface) {
    Edges edges;
#ifdef GDK_WINDOWING_X11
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
        const double scale = gdk_surface_get_scale_factor(surface);
        const auto logical = [&](long pixels) { return static_cast<int>(std::ceil(pixels / scale)); };
        edges = {logical(extents[0]), logical(extents[1]), logical(extents[2]), logical(extents[3])};
    }
    if (data) XFree(data);
#endif
    return edges;
}

void Update(Fit* fit) {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(fit->window));
    if (!surface) return;
    GdkMonitor* monitor = gdk_display_get_monitor_at_surface(gdk_surface_get_display(surface), surface);
    if (!monitor) return;
    const GdkRectangle area = WorkArea(monitor);
    const Edges frame = Frame(surface);
    // What the window adds round its child itself (a title bar GTK draws).
    int ownWidth = 0, ownHeight = 0;
    if (gtk_widget_get_width(fit->content) > 0) {
        ownWidth = std::max(0, gtk_widget_get_width(GTK_WIDGET(fit->window)) - gtk_widget_get_width(fit->content));
        ownHeight = std::max(0, gtk_widget_get_height(GTK_WIDGET(fit->window)) - gtk_widget_get_height(fit->content));
    }
    const int width = std::clamp(area.width - frame.left - frame.right - ownWidth, 1, fit->width);
    const int height = std::clamp(area.height - frame.top - frame.bottom - ownHeight, 1, fit->height);
    g_printerr("FIT area %d,%d %dx%d frame %d %d %d %d own %d %d -> %d %d\n", area.x, area.y, area.width, area.height, frame.left, frame.right, frame.top, frame.bottom, ownWidth, ownHeight, width, height);
    int oldWidth = 0, oldHeight = 0;
    gtk_widget_get_size_request(fit->content, &oldWidth, &oldHeight);
    if (width != oldWidth || height != oldHeight) gtk_widget_set_size_request(fit->content, width, height);
}

void OnSurfaceChanged(GObject*, GParamSpec*, gpointer fit) { Update(static_cast<Fit*>(fit)); }
void OnMonitorEntered(GdkSurface*, GdkMonitor*, gpointer fit) { Update(static_cast<Fit*>(fit)); }

void OnRealize(GtkWidget* window, gpointer data) {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    g_signal_connect(surface, "enter-monitor", G_CALLBACK(OnMonitorEntered), data);
    g_signal_connect(surface, "notify::state", G_CALLBACK(OnSurfaceChanged), data);
    g_signal_connect(surface, "notify::scale-factor", G_CALLBACK(OnSurfaceChanged), data);
}

void OnUnrealize(GtkWidget* window, gpointer data) {
    g_signal_handlers_disconnect_by_data(gtk_native_get_surface(GTK_NATIVE(window)), data);
}

}  // namespace

void KeepNormalSizeOnScreen(GtkWindow* window, GtkWidget* content, int width, int height) {
    gtk_widget_set_size_request(content, width, height);
    auto* fit = new Fit{window, content, width, height};
    g_signal_connect(window, "realize", G_CALLBACK(OnRealize), fit);
    g_signal_connect(window, "unrealize", G_CALLBACK(OnUnrealize), fit);
    g_object_set_data_full(G_OBJECT(window), "nimbrel-normal-size", fit,
                           [](gpointer data) { delete static_cast<Fit*>(data); });
}

}  // namespace nimbrel
