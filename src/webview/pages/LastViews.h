#pragma once

#include <libsoup/soup.h>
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
// later fails, with the time the page was last on screen. Our own pages and
// the local pages are never taken, nor a server's page for an error status
// (for the image page, the picture's answer): the product's last good view
// is its own. The image page is taken, since it shows the remote picture.
// Encoding and writing happen in a worker thread; the window only takes the
// pixels.
class LastViews final : public PageGuard {
public:
    LastViews(WebKitWebView* view, const Navigation& navigation, LastViewStore store);
    ~LastViews() override;
    LastViews(const LastViews&) = delete;
    LastViews& operator=(const LastViews&) = delete;

    void BeforeCommand() override;
    void UnattendedRefresh() override;
    void LoadChanged(WebKitLoadEvent event) override;

    // How long after the load the picture is taken, and how often at most a
    // changed picture of one entry is written; one changed in between is held
    // in memory, the newest shown, and written when the window closes or
    // another product's picture comes.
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
    void LeftTheScreen();
    bool AnErrorAnswer() const;
    void AskImageAnswer();
    void TakeSnapshot();
    static gboolean OnDelay(gpointer self);
    static void OnImageAnswer(GObject* session, GAsyncResult* result, gpointer self);
    static void OnSnapshot(GObject* view, GAsyncResult* result, gpointer self);

    WebKitWebView* view_;
    const Navigation& navigation_;
    LastViewStore store_;
    std::shared_ptr<Shared> shared_;
    guint delay_ = 0;
    GCancellable* snapshot_ = nullptr;  // the picture, or the question before it, on its way
    SoupSession* session_ = nullptr;     // asks what an image page's picture was answered with
    std::string entry_;  // the product the coming picture is of
    bool imagePage_ = false;  // the coming picture is of the image page
    std::string shown_;  // the product whose page, taken, is on screen
};

}  // namespace nimbrel
