#include "NormalSize.h"

#include <algorithm>

#include "DisplaySystem.h"

namespace nimbrel {
namespace {

constexpr auto NotNormal =
    GDK_TOPLEVEL_STATE_MAXIMIZED | GDK_TOPLEVEL_STATE_FULLSCREEN | GDK_TOPLEVEL_STATE_MINIMIZED | GDK_TOPLEVEL_STATE_TILED;

struct Fit {
    GtkWindow* window;
    GtkWidget* content;
    int width;
    int height;
    // The widest frame seen so far: a window manager may change it with
    // the window's state (a resize handle while the window may be resized),
    // and the size that fits the widest fits them all.
    FrameEdges widest;
    gulong frameWatch = 0;
    // The size the window was last given maximized, and on which monitor.
    GdkMonitor* maximizedOn = nullptr;
    int maximizedWidth = 0;
    int maximizedHeight = 0;
    // What the surface adds round the window in the normal state: the
    // shadow GTK draws round a window it decorates itself (Wayland).
    int shadowWidth = 0;
    int shadowHeight = 0;
    // The window manager has granted a maximize (or full screen): from then
    // on the normal state keeps its size. Before it, a compositor may still
    // be on its way to the first maximize.
    bool maximizedOnce = false;
    // The normal state's size for the window's child, 0 by 0 in any other.
    int normalWidth = 0;
    int normalHeight = 0;
};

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
    GdkRectangle area = WorkArea(monitor);
    if (surface && (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) &
                    (GDK_TOPLEVEL_STATE_MAXIMIZED | GDK_TOPLEVEL_STATE_FULLSCREEN)))
        fit->maximizedOnce = true;
    // Where the display system tells no work area (Wayland: not its panels,
    // and GTK 4.8 gives a scaled monitor of mutter's in the monitor's own
    // pixels), the size the window was given maximized on this monitor is
    // the room it has. A new state comes before its size: the last size seen
    // counts.
    if (surface && (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_MAXIMIZED) &&
        !(gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_FULLSCREEN) && !HasWorkArea(monitor)) {
        fit->maximizedOn = monitor;
        fit->maximizedWidth = gdk_surface_get_width(surface);
        fit->maximizedHeight = gdk_surface_get_height(surface);
    }
    if (fit->maximizedOn == monitor && fit->maximizedWidth > 0) {
        area.width = std::min(area.width, fit->maximizedWidth);
        area.height = std::min(area.height, fit->maximizedHeight);
    }
    const int scale = gdk_monitor_get_scale_factor(monitor);
    const FrameEdges seen = surface ? WindowManagerFrame(surface) : FrameEdges{};
    FrameEdges& device = fit->widest;
    device = {std::max(device.left, seen.left), std::max(device.right, seen.right), std::max(device.top, seen.top),
              std::max(device.bottom, seen.bottom)};
    const auto logical = [&](int pixels) { return (pixels + scale - 1) / scale; };
    const FrameEdges frame{logical(device.left), logical(device.right), logical(device.top), logical(device.bottom)};
    // What the window adds round its child itself (a title bar GTK draws).
    int ownWidth = 0, ownHeight = 0;
    if (gtk_widget_get_width(fit->content) > 0) {
        ownWidth = std::max(0, gtk_widget_get_width(GTK_WIDGET(fit->window)) - gtk_widget_get_width(fit->content));
        ownHeight = std::max(0, gtk_widget_get_height(GTK_WIDGET(fit->window)) - gtk_widget_get_height(fit->content));
    } else {
        // Not yet laid out: the title bar as it will be, so that the first
        // frame already has the normal size (a compositor gives a restored
        // window the size it had before its first maximize).
        for (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(fit->window)); child;
             child = gtk_widget_get_next_sibling(child)) {
            if (child == fit->content || !gtk_widget_get_visible(child)) continue;
            int natural = 0;
            gtk_widget_measure(child, GTK_ORIENTATION_VERTICAL, -1, nullptr, &natural, nullptr, nullptr);
            ownHeight += natural;
        }
    }
    const int width = std::clamp(area.width - frame.left - frame.right - ownWidth, 1, fit->width);
    const int height = std::clamp(area.height - frame.top - frame.bottom - ownHeight, 1, fit->height);
    // The size is the normal state's: maximized, full screen or tiled the
    // window takes what it is given, down to the menu bar's narrowest, so
    // that a tiling desktop's narrow column holds it whole; and a window on
    // its way to its first maximize asks for no size that a scaled screen
    // could not hold maximized.
    const bool normal =
        surface && !(gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & NotNormal) && fit->maximizedOnce;
    // The widest shadow seen, for the same reason as the widest frame (GTK
    // draws a smaller one round a window out of focus); measured while the
    // window's size follows its surface's, not on the way between states: the
    // window laid out at the size it asked for, or asking for none, and
    // within its surface (a maximized window's layout in a restored surface
    // would count the difference as shadow, and the window would grow by it).
    if (surface && !(gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & NotNormal) &&
        gtk_widget_get_width(GTK_WIDGET(fit->window)) > 0) {
        const int shadowWidth = gdk_surface_get_width(surface) - gtk_widget_get_width(GTK_WIDGET(fit->window));
        const int shadowHeight = gdk_surface_get_height(surface) - gtk_widget_get_height(GTK_WIDGET(fit->window));
        const bool settled = fit->normalWidth == 0 || (fit->normalWidth == gtk_widget_get_width(fit->content) &&
                                                       fit->normalHeight == gtk_widget_get_height(fit->content));
        if (settled && shadowWidth >= 0 && shadowHeight >= 0) {
            fit->shadowWidth = std::max(fit->shadowWidth, shadowWidth);
            fit->shadowHeight = std::max(fit->shadowHeight, shadowHeight);
        }
    }
    // Not as the content's size request: that would be the window's least
    // size too, and a compositor will not maximize a window whose least size
    // its screen cannot hold (a scaled one), nor a window manager one whose
    // least size is its largest.
    if (fit->normalWidth != (normal ? width : 0) || fit->normalHeight != (normal ? height : 0)) {
        fit->normalWidth = normal ? width : 0;
        fit->normalHeight = normal ? height : 0;
        gtk_widget_queue_resize(GTK_WIDGET(fit->window));
    }
    // GTK keeps the default size within the monitor but not short of the
    // frame; it is also the size the first restore comes back to.
    int defaultWidth = 0, defaultHeight = 0;
    gtk_window_get_default_size(fit->window, &defaultWidth, &defaultHeight);
    if (defaultWidth != width + ownWidth || defaultHeight != height + ownHeight)
        gtk_window_set_default_size(fit->window, width + ownWidth, height + ownHeight);
    if (normal && surface && gtk_widget_get_mapped(GTK_WIDGET(fit->window)))
        KeepFrameInside(surface, {area.x * scale, area.y * scale, area.width * scale, area.height * scale}, device,
                   (width + ownWidth) * scale, (height + ownHeight) * scale);
}

// The border stays resizable, for window managers (openbox, mutter) will
// not maximize a window whose least and largest sizes are one: the normal
// state's size is held here instead. In the normal state the fitted size is
// the size the window asks for, whatever it was before, wherever the size
// is the window's to choose (a restore, where the compositor leaves it to
// the window). A drag on the border is the window manager's to allow.
void OnComputeSize(GdkToplevel* toplevel, GdkToplevelSize* size, gpointer data) {
    const auto* fit = static_cast<Fit*>(data);
    if (gdk_toplevel_get_state(toplevel) & NotNormal) return;
    const int width = fit->normalWidth;
    const int height = fit->normalHeight;
    if (width <= 0 || height <= 0) return;
    const int ownWidth = std::max(0, gtk_widget_get_width(GTK_WIDGET(fit->window)) - gtk_widget_get_width(fit->content));
    const int ownHeight = std::max(0, gtk_widget_get_height(GTK_WIDGET(fit->window)) - gtk_widget_get_height(fit->content));
    // The toplevel's size is the surface's, shadow and all.
    const int surfaceWidth = width + ownWidth + fit->shadowWidth;
    const int surfaceHeight = height + ownHeight + fit->shadowHeight;
    gdk_toplevel_size_set_size(size, surfaceWidth, surfaceHeight);
}

void OnSurfaceChanged(GObject*, GParamSpec*, gpointer fit) { Update(static_cast<Fit*>(fit)); }
void OnMonitorEntered(GdkSurface*, GdkMonitor*, gpointer fit) { Update(static_cast<Fit*>(fit)); }

// The window manager changes the frame without changing the window (a
// resize handle goes once the window is of fixed size).
void OnFrameChanged(GdkSurface* surface, gpointer data) {
    auto* fit = static_cast<Fit*>(data);
    if (surface == gtk_native_get_surface(GTK_NATIVE(fit->window))) Update(fit);
}

void OnRealize(GtkWidget* window, gpointer data) {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    auto* fit = static_cast<Fit*>(data);
    fit->frameWatch = WatchWindowManagerFrames(gtk_widget_get_display(window), OnFrameChanged, fit);
    g_signal_connect(surface, "enter-monitor", G_CALLBACK(OnMonitorEntered), data);
    g_signal_connect(surface, "compute-size", G_CALLBACK(OnComputeSize), data);
    for (const char* change : {"notify::state", "notify::scale-factor", "notify::width", "notify::height"})
        g_signal_connect(surface, change, G_CALLBACK(OnSurfaceChanged), data);
    Update(fit);  // with the title bar the window now has
}

void OnUnrealize(GtkWidget* window, gpointer data) {
    g_signal_handlers_disconnect_by_data(gtk_native_get_surface(GTK_NATIVE(window)), data);
    auto* fit = static_cast<Fit*>(data);
    if (fit->frameWatch) g_signal_handler_disconnect(gtk_widget_get_display(window), fit->frameWatch);
    fit->frameWatch = 0;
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
