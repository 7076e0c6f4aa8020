#include "Style.h"

extern "C" void nimbrel_register_resource(void);

namespace nimbrel {
namespace {

constexpr const char* StyleSheet = "/org/nimbrel/Nimbrel/style.css";
constexpr const char* FlatPopovers = "flat-popovers";

// Every window of the display, new ones too, has the class while the display does not composite.
void FollowCompositing(GdkDisplay* display) {
    const bool flat = !gdk_display_is_composited(display);
    GListModel* windows = gtk_window_get_toplevels();  // owned by GTK
    for (guint i = 0; i < g_list_model_get_n_items(windows); ++i) {
        g_autoptr(GtkWidget) window = GTK_WIDGET(g_list_model_get_item(windows, i));
        if (gtk_widget_get_display(window) != display) continue;
        if (flat) gtk_widget_add_css_class(window, FlatPopovers);
        else gtk_widget_remove_css_class(window, FlatPopovers);
    }
}

}  // namespace

void StyleDisplay(GdkDisplay* display) {
    static GQuark styled = g_quark_from_static_string("nimbrel-styled");
    if (g_object_get_qdata(G_OBJECT(display), styled)) return;
    g_object_set_qdata(G_OBJECT(display), styled, GINT_TO_POINTER(1));

    static const bool registered = (nimbrel_register_resource(), true);
    (void)registered;
    g_autoptr(GtkCssProvider) provider = gtk_css_provider_new();
    gtk_css_provider_load_from_resource(provider, StyleSheet);
    // The display keeps the provider for as long as it lives.
    gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(provider),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

    g_signal_connect(display, "notify::composited",
                     G_CALLBACK(+[](GdkDisplay* changed, GParamSpec*, gpointer) { FollowCompositing(changed); }), nullptr);
    g_signal_connect_object(gtk_window_get_toplevels(), "items-changed",
                            G_CALLBACK(+[](GListModel*, guint, guint, guint, gpointer watched) {
                                FollowCompositing(GDK_DISPLAY(watched));
                            }),
                            display, GConnectFlags(0));
    FollowCompositing(display);
}

}  // namespace nimbrel
