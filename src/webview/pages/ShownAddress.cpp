#include "ShownAddress.h"

#include <gtk/gtk.h>

#include <memory>

#include "Texts.h"

namespace nimbrel {
namespace {

bool IsWebAddress(const char* uri) {
    if (!uri || !g_uri_is_valid(uri, G_URI_FLAGS_NONE, nullptr)) return false;
    const char* scheme = g_uri_peek_scheme(uri);
    return scheme && (g_str_equal(scheme, "http") || g_str_equal(scheme, "https"));
}

// What a launch is for: the address, and who to tell when it fails.
struct Launch {
    std::string Address;
    Notifier* Messages;
};

}  // namespace

ShownAddress::ShownAddress(WebKitWebView* view, std::string imagePageName, Notifier& messages)
    : view_(view),
      imagePageName_(std::move(imagePageName)),
      messages_(messages),
      copy_(g_simple_action_new("copy-address", G_VARIANT_TYPE_STRING)),
      open_(g_simple_action_new("open-in-browser", G_VARIANT_TYPE_STRING)),
      launches_(g_cancellable_new()) {
    g_signal_connect(copy_, "activate", G_CALLBACK(OnCopy), this);
    g_signal_connect(open_, "activate", G_CALLBACK(OnOpen), this);
}

ShownAddress::~ShownAddress() {
    // A launch still on its way tells no one once the window is gone.
    g_cancellable_cancel(launches_);
    g_object_unref(launches_);
    g_signal_handlers_disconnect_by_data(copy_, this);
    g_signal_handlers_disconnect_by_data(open_, this);
    g_object_unref(copy_);
    g_object_unref(open_);
}

// Behind our failure page the view keeps the product's address; the image
// page is titled with its image's.
std::string ShownAddress::Address() const {
    const char* uri = webkit_web_view_get_uri(view_);
    if (!uri || !*uri || g_str_has_prefix(uri, "about:")) return {};
    if (g_str_has_prefix(uri, "file:")) {
        g_autofree char* path = g_filename_from_uri(uri, nullptr, nullptr);
        g_autofree char* name = path ? g_path_get_basename(path) : nullptr;
        if (name && imagePageName_ == name) {
            const char* title = webkit_web_view_get_title(view_);
            return IsWebAddress(title) ? title : std::string();
        }
    }
    return uri;
}

// The address is taken when the menu opens: the page may move on before a
// person chooses.
void ShownAddress::ContextMenu(WebKitContextMenu* menu, WebKitHitTestResult* hit) {
    if (webkit_hit_test_result_context_is_link(hit) || webkit_hit_test_result_context_is_editable(hit)) return;
    const std::string address = Address();
    if (address.empty()) return;
    webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
    webkit_context_menu_append(menu, webkit_context_menu_item_new_from_gaction(
                                         G_ACTION(copy_), texts::CopyAddress, g_variant_new_string(address.c_str())));
    webkit_context_menu_append(menu, webkit_context_menu_item_new_from_gaction(
                                         G_ACTION(open_), texts::OpenInBrowser, g_variant_new_string(address.c_str())));
}

void ShownAddress::OnCopy(GSimpleAction*, GVariant* address, gpointer self) {
    auto* shown = static_cast<ShownAddress*>(self);
    gdk_clipboard_set_text(gtk_widget_get_clipboard(GTK_WIDGET(shown->view_)), g_variant_get_string(address, nullptr));
}

// The desktop's own launcher: through the portal inside a sandbox, the
// person's default browser outside one.
void ShownAddress::OnOpen(GSimpleAction*, GVariant* address, gpointer self) {
    auto* shown = static_cast<ShownAddress*>(self);
    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(shown->view_));
    GtkWindow* parent = GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
    auto* launch = new Launch{g_variant_get_string(address, nullptr), &shown->messages_};
#if GTK_CHECK_VERSION(4, 10, 0)
    g_autoptr(GtkUriLauncher) launcher = gtk_uri_launcher_new(launch->Address.c_str());
    gtk_uri_launcher_launch(launcher, parent, shown->launches_, OnLaunched, launch);
#else
    gtk_show_uri_full(parent, launch->Address.c_str(), GDK_CURRENT_TIME, shown->launches_, OnLaunched, launch);
#endif
}

void ShownAddress::OnLaunched(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Launch> launch(static_cast<Launch*>(data));
    g_autoptr(GError) error = nullptr;
#if GTK_CHECK_VERSION(4, 10, 0)
    const bool launched = gtk_uri_launcher_launch_finish(GTK_URI_LAUNCHER(source), result, &error);
#else
    const bool launched = gtk_show_uri_full_finish(GTK_WINDOW(source), result, &error);
#endif
    if (launched || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
    launch->Messages->ShowMessage(std::string(texts::NoBrowser) + launch->Address + ": " + error->message);
}

}  // namespace nimbrel
