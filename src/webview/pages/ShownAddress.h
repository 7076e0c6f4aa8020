#pragma once

#include <webkit/webkit.h>

#include <string>

#include "Notifier.h"
#include "PageGuard.h"

namespace nimbrel {

// The address of what is shown, from the page's context menu: "Copy Address"
// puts it on the clipboard, "Open in Browser" gives it to the person's own
// browser through the desktop's launcher. It is the page's own address, as
// a browser would show it: the product's, or the one the page gave itself
// (history.pushState), from which a browser shows the same view; for an
// image product the image's, never the page Nimbrel wrote around it.
// A link or an editable field keeps the engine's menu as it is.
class ShownAddress final : public PageGuard {
public:
    // `imagePageName` is the file name of the page written around an image.
    ShownAddress(WebKitWebView* view, std::string imagePageName, Notifier& messages);
    ~ShownAddress() override;
    ShownAddress(const ShownAddress&) = delete;
    ShownAddress& operator=(const ShownAddress&) = delete;

    void ContextMenu(WebKitContextMenu* menu, WebKitHitTestResult* hit) override;

    // The address of what the view shows; empty when it shows nothing with
    // an address of its own.
    std::string Address() const;

private:
    static void OnCopy(GSimpleAction* action, GVariant* address, gpointer self);
    static void OnOpen(GSimpleAction* action, GVariant* address, gpointer self);
    static void OnLaunched(GObject* source, GAsyncResult* result, gpointer data);

    WebKitWebView* view_;
    std::string imagePageName_;
    Notifier& messages_;
    GSimpleAction* copy_;
    GSimpleAction* open_;
    GCancellable* launches_;
};

}  // namespace nimbrel
