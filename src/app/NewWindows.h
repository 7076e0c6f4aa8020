#pragma once

#include <webkit/webkit.h>

#include <functional>
#include <string>

namespace nimbrel {

// There is one window and one view. A link that asks for a new window
// (`target=_blank`, `window.open` from a click) opens in the view, as if it
// had no target; a window that a script opens without a click is refused.
// The context menu offers nothing that needs another window.
class NewWindows {
public:
    // `open` sends the view to an address on a person's behalf.
    NewWindows(WebKitWebView* view, std::function<void(const std::string&)> open);
    ~NewWindows();
    NewWindows(const NewWindows&) = delete;
    NewWindows& operator=(const NewWindows&) = delete;

private:
    static GtkWidget* OnCreate(WebKitWebView* view, WebKitNavigationAction* action, gpointer self);
    static gboolean OnContextMenu(WebKitWebView* view, WebKitContextMenu* menu, WebKitHitTestResult* hit,
                                  gpointer self);

    WebKitWebView* view_;
    std::function<void(const std::string&)> open_;
};

}  // namespace nimbrel
