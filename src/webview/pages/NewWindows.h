#pragma once

#include <webkit/webkit.h>

#include <functional>
#include <string>

#include "PageGuard.h"

namespace nimbrel {

// There is one window and one view. A link that asks for a new window
// (`target=_blank`, `window.open` from a click) opens in the view, as if it
// had no target; a window that a script opens without a click is refused.
// The context menu offers nothing that needs another window.
class NewWindows final : public PageGuard {
public:
    // `open` sends the view to an address on a person's behalf.
    NewWindows(WebKitWebView* view, std::function<void(const std::string&)> open);
    NewWindows(const NewWindows&) = delete;
    NewWindows& operator=(const NewWindows&) = delete;

    GtkWidget* Create(WebKitNavigationAction* action) override;
    void ContextMenu(WebKitContextMenu* menu, WebKitHitTestResult* hit) override;

private:

    WebKitWebView* view_;
    std::function<void(const std::string&)> open_;
};

}  // namespace nimbrel
