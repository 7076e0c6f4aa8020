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
    const GdkRectangle area = WorkArea(monitor);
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
        KeepFrameInside(surface, {area.x * scale, area.y * scale, area.width * scale, area.height * scale}, device,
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
