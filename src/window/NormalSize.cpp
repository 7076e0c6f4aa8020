#include "NormalSize.h"

#include <algorithm>

#ifdef GDK_WINDOWING_X11
#include <X11/Xatom.h>
#include <gdk/x11/gdkx.h>
#endif

namespace nimbrel {
namespace {

constexpr auto NotNormal =
    GDK_TOPLEVEL_STATE_MAXIMIZED | GDK_TOPLEVEL_STATE_FULLSCREEN | GDK_TOPLEVEL_STATE_MINIMIZED | GDK_TOPLEVEL_STATE_TILED;

struct Edges {
    int left = 0, right = 0, top = 0, bottom = 0;
};

struct Fit {
    GtkWindow* window;
    GtkWidget* content;
    int width;
    int height;
    // The widest frame seen so far: a window manager may change it with
    // the window's state (a resize handle while the window may be resized),
    // and the size that fits the widest fits them all.
    Edges widest;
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

// The window manager's frame round the window (title bar, borders), in the
// display's own pixels. Only an X11 window manager draws one: on Wayland GTK
// draws its own, inside the window.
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
        edges = {int(extents[0]), int(extents[1]), int(extents[2]), int(extents[3])};
    }
    if (data) XFree(data);
#endif
    return edges;
}

// A window restored to its normal state stands where the window manager put
// it, which may leave its lower part off screen once it has shrunk to fit:
// it moves back inside the work area. Sizes in the display's own pixels.
void KeepInside(GdkSurface* surface, const GdkRectangle& area, const Edges& frame, int width, int height) {
#ifdef GDK_WINDOWING_X11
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
#endif
}

// Before the window is shown its monitor is not known: the display's first
// stands in for it, so that the window manager places a window of the
// right size from the start.
GdkMonitor* MonitorOf(GtkWindow* window, GdkSurface* surface) {
    if (surface && gtk_widget_get_mapped(GTK_WIDGET(window)))
        if (GdkMonitor* monitor = gdk_display_get_monitor_at_surface(gdk_surface_get_display(surface), surface))
            return monitor;
    GListModel* monitors = gdk_display_get_monitors(gtk_widget_get_display(GTK_WIDGET(window)));
    g_autoptr(GdkMonitor) first = GDK_MONITOR(g_list_model_get_item(monitors, 0));
    return first;  // the display holds it
}

void Update(Fit* fit) {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(fit->window));
    GdkMonitor* monitor = MonitorOf(fit->window, surface);
    if (!monitor) return;
    const GdkRectangle area = WorkArea(monitor);
    const int scale = gdk_monitor_get_scale_factor(monitor);
    const Edges seen = surface ? Frame(surface) : Edges{};
    Edges& device = fit->widest;
    device = {std::max(device.left, seen.left), std::max(device.right, seen.right), std::max(device.top, seen.top),
              std::max(device.bottom, seen.bottom)};
    const auto logical = [&](int pixels) { return (pixels + scale - 1) / scale; };
    const Edges frame{logical(device.left), logical(device.right), logical(device.top), logical(device.bottom)};
    // What the window adds round its child itself (a title bar GTK draws).
    int ownWidth = 0, ownHeight = 0;
    if (gtk_widget_get_width(fit->content) > 0) {
        ownWidth = std::max(0, gtk_widget_get_width(GTK_WIDGET(fit->window)) - gtk_widget_get_width(fit->content));
        ownHeight = std::max(0, gtk_widget_get_height(GTK_WIDGET(fit->window)) - gtk_widget_get_height(fit->content));
    }
    const int width = std::clamp(area.width - frame.left - frame.right - ownWidth, 1, fit->width);
    const int height = std::clamp(area.height - frame.top - frame.bottom - ownHeight, 1, fit->height);
    // The size is the normal state's: maximized, full screen or tiled the
    // window takes what it is given, down to the menu bar's narrowest, so
    // that a tiling desktop's narrow column holds it whole.
    const bool normal = !surface || !(gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & NotNormal);
    const int requestWidth = normal ? width : -1;
    const int requestHeight = normal ? height : -1;
    int oldWidth = 0, oldHeight = 0;
    gtk_widget_get_size_request(fit->content, &oldWidth, &oldHeight);
    if (requestWidth != oldWidth || requestHeight != oldHeight)
        gtk_widget_set_size_request(fit->content, requestWidth, requestHeight);
    // GTK holds a window of fixed size at its default size, which it keeps
    // within the monitor but not short of the frame.
    int defaultWidth = 0, defaultHeight = 0;
    gtk_window_get_default_size(fit->window, &defaultWidth, &defaultHeight);
    if (defaultWidth != width + ownWidth || defaultHeight != height + ownHeight)
        gtk_window_set_default_size(fit->window, width + ownWidth, height + ownHeight);
    if (normal && surface && gtk_widget_get_mapped(GTK_WIDGET(fit->window)))
        KeepInside(surface, {area.x * scale, area.y * scale, area.width * scale, area.height * scale}, device,
                   (width + ownWidth) * scale, (height + ownHeight) * scale);
}

// A window of fixed size keeps the size it has once shown: shrinking its
// size request does not shrink it. In the normal state the fitted size is
// the window's size, whatever it was before.
void OnComputeSize(GdkToplevel* toplevel, GdkToplevelSize* size, gpointer data) {
    const auto* fit = static_cast<Fit*>(data);
    if (gdk_toplevel_get_state(toplevel) & NotNormal) return;
    if (gtk_window_get_resizable(fit->window)) return;
    int width = 0, height = 0;
    gtk_widget_get_size_request(fit->content, &width, &height);
    if (width <= 0 || height <= 0) return;
    const int ownWidth = std::max(0, gtk_widget_get_width(GTK_WIDGET(fit->window)) - gtk_widget_get_width(fit->content));
    const int ownHeight = std::max(0, gtk_widget_get_height(GTK_WIDGET(fit->window)) - gtk_widget_get_height(fit->content));
    gdk_toplevel_size_set_size(size, width + ownWidth, height + ownHeight);
    gdk_toplevel_size_set_min_size(size, width + ownWidth, height + ownHeight);
}

void OnSurfaceChanged(GObject*, GParamSpec*, gpointer fit) { Update(static_cast<Fit*>(fit)); }
void OnMonitorEntered(GdkSurface*, GdkMonitor*, gpointer fit) { Update(static_cast<Fit*>(fit)); }

#ifdef GDK_WINDOWING_X11
// The window manager changes the frame without changing the window (a
// resize handle goes once the window is of fixed size): its property says so.
gboolean OnXEvent(GdkX11Display* display, const XEvent* event, gpointer data) {
    auto* fit = static_cast<Fit*>(data);
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(fit->window));
    if (event->type == PropertyNotify && surface && GDK_IS_X11_SURFACE(surface) &&
        event->xproperty.window == gdk_x11_surface_get_xid(surface) &&
        event->xproperty.atom == gdk_x11_get_xatom_by_name_for_display(GDK_DISPLAY(display), "_NET_FRAME_EXTENTS"))
        Update(fit);
    return FALSE;
}
#endif

void OnRealize(GtkWidget* window, gpointer data) {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
#ifdef GDK_WINDOWING_X11
    if (GDK_IS_X11_DISPLAY(gtk_widget_get_display(window)))
        g_signal_connect(gtk_widget_get_display(window), "xevent", G_CALLBACK(OnXEvent), data);
#endif
    g_signal_connect(surface, "enter-monitor", G_CALLBACK(OnMonitorEntered), data);
    g_signal_connect(surface, "compute-size", G_CALLBACK(OnComputeSize), data);
    for (const char* change : {"notify::state", "notify::scale-factor", "notify::width", "notify::height"})
        g_signal_connect(surface, change, G_CALLBACK(OnSurfaceChanged), data);
}

void OnUnrealize(GtkWidget* window, gpointer data) {
    g_signal_handlers_disconnect_by_data(gtk_native_get_surface(GTK_NATIVE(window)), data);
    g_signal_handlers_disconnect_by_data(gtk_widget_get_display(window), data);
}

}  // namespace

void KeepNormalSizeOnScreen(GtkWindow* window, GtkWidget* content, int width, int height) {
    auto* fit = new Fit{window, content, width, height, {}};
    Update(fit);
    g_signal_connect(window, "realize", G_CALLBACK(OnRealize), fit);
    g_signal_connect(window, "unrealize", G_CALLBACK(OnUnrealize), fit);
    g_object_set_data_full(G_OBJECT(window), "nimbrel-normal-size", fit,
                           [](gpointer data) { delete static_cast<Fit*>(data); });
}

}  // namespace nimbrel
