#include "NewWindows.h"

#include <vector>

namespace nimbrel {
namespace {

bool NeedsAnotherWindow(WebKitContextMenuAction action) {
    switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
        return true;
    default:
        return false;
    }
}

}  // namespace

NewWindows::NewWindows(WebKitWebView* view, std::function<void(const std::string&)> open)
    : view_(view), open_(std::move(open)) {}

GtkWidget* NewWindows::Create(WebKitNavigationAction* action) {
    if (!webkit_navigation_action_is_user_gesture(action)) return nullptr;  // a pop-up nobody asked for
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (!uri || !*uri) return nullptr;
    // Opening it here is the view's own navigation, not the page's: the
    // page's rules still hold. A web page may not lead to local files.
    const char* scheme = g_uri_peek_scheme(uri);
    const char* current = webkit_web_view_get_uri(view_);
    const bool web = scheme && (g_str_equal(scheme, "http") || g_str_equal(scheme, "https"));
    const bool localFromLocal = scheme && g_str_equal(scheme, "file") && current && g_str_has_prefix(current, "file:");
    if (!web && !localFromLocal) return nullptr;
    open_(uri);
    return nullptr;
}

void NewWindows::ContextMenu(WebKitContextMenu* menu, WebKitHitTestResult*) {
    std::vector<WebKitContextMenuItem*> useless;
    for (GList* item = webkit_context_menu_get_items(menu); item; item = item->next) {
        auto* entry = WEBKIT_CONTEXT_MENU_ITEM(item->data);
        if (NeedsAnotherWindow(webkit_context_menu_item_get_stock_action(entry))) useless.push_back(entry);
    }
    for (WebKitContextMenuItem* entry : useless) webkit_context_menu_remove(menu, entry);
}

}  // namespace nimbrel
