#include "PopoverStyle.h"

namespace nimbrel {
namespace {

constexpr const char* ProviderKey = "nimbrel-flat-popovers";

// Square corners too, and the background under the border: a rounded
// corner or a border over nothing is see-through, and so black, as well.
constexpr const char* FlatPopovers =
    "popover.background > contents, popover.background > arrow {"
    "  box-shadow: none; margin: 0; border-radius: 0;"
    "  border: 1px solid alpha(currentColor, 0.3); background-clip: border-box;"
    "}";

void Follow(GdkDisplay* display) {
    auto* provider = static_cast<GtkCssProvider*>(g_object_get_data(G_OBJECT(display), ProviderKey));
    const bool flat = !gdk_display_is_composited(display);
    if (flat && !provider) {
        provider = gtk_css_provider_new();
        gtk_css_provider_load_from_data(provider, FlatPopovers, -1);
        gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(provider),
                                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        g_object_set_data_full(G_OBJECT(display), ProviderKey, provider, g_object_unref);
    } else if (!flat && provider) {
        gtk_style_context_remove_provider_for_display(display, GTK_STYLE_PROVIDER(provider));
        g_object_set_data(G_OBJECT(display), ProviderKey, nullptr);
    }
}

}  // namespace

void StylePopoversForDisplay(GdkDisplay* display) {
    static GQuark watched = g_quark_from_static_string("nimbrel-popover-style-watched");
    if (g_object_get_qdata(G_OBJECT(display), watched)) return;
    g_object_set_qdata(G_OBJECT(display), watched, GINT_TO_POINTER(1));
    g_signal_connect(display, "notify::composited",
                     G_CALLBACK(+[](GdkDisplay* changed, GParamSpec*, gpointer) { Follow(changed); }), nullptr);
    Follow(display);
}

}  // namespace nimbrel
