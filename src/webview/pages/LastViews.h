#pragma once

#include <webkit/webkit.h>

#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "LastViewStore.h"
#include "Navigation.h"
#include "PageGuard.h"

namespace nimbrel {

// Keeps a picture of what the view showed a moment after a product's page
// finished loading, so that our failure page can show it when the product
// later fails. Our own pages and the local pages are never taken; the image
// page is, since it shows the remote picture. Encoding and writing happen
// in a worker thread; the window only takes the pixels.
class LastViews final : public PageGuard {
public:
    LastViews(WebKitWebView* view, const Navigation& navigation, LastViewStore store);
    ~LastViews() override;
    LastViews(const LastViews&) = delete;
    LastViews& operator=(const LastViews&) = delete;

    void BeforeCommand() override;
    void LoadChanged(WebKitLoadEvent event) override;

    // How long after the load the picture is taken, and how often at most a
    // changed picture of one entry is written.
    static constexpr unsigned SnapshotDelayMilliseconds = 1000;
    static constexpr std::time_t RewriteSeconds = 600;

    // What was last written for an entry, and the state a worker still
    // holds when the window is gone.
    struct Kept {
        std::uint64_t Hash = 0;
        std::time_t Written = 0;
    };
    struct Shared;

private:
    void Cancel();
    void TakeSnapshot();
    static gboolean OnDelay(gpointer self);
    static void OnSnapshot(GObject* view, GAsyncResult* result, gpointer self);

    WebKitWebView* view_;
    const Navigation& navigation_;
    LastViewStore store_;
    std::shared_ptr<Shared> shared_;
    guint delay_ = 0;
    GCancellable* snapshot_ = nullptr;
    std::string entry_;  // the product the coming picture is of
};

}  // namespace nimbrel
