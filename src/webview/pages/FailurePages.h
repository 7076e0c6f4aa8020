#pragma once

#include <webkit/webkit.h>

#include <filesystem>
#include <string>

#include "IdleWatchdog.h"
#include "PageGuard.h"

namespace nimbrel {

// When a product cannot be shown, the view shows a small page of our own in
// the style of the local pages: the product's caption, its address, the
// reason in plain words and when the next automatic try comes. The page
// stands in for the failed address (the view's address stays the product's),
// so ReLoad and the idle refresh try the product again, never this page.
// A server that answers an error status with a page of its own has that page
// shown: it may say where the product went. Ours stands in only for what
// the engine cannot show. Certificate errors are never accepted.
class LastViews;

class FailurePages final : public PageGuard {
public:
    FailurePages(WebKitWebView* view, const IdleWatchdog& watchdog, std::filesystem::path localPages);
    ~FailurePages() override;
    FailurePages(const FailurePages&) = delete;
    FailurePages& operator=(const FailurePages&) = delete;

    // A person chose the product of this name and caption; its address comes next.
    void ShowingProduct(std::string name, std::string caption) {
        nextName_ = std::move(name);
        nextCaption_ = std::move(caption);
    }
    // A person chose the product at `uri`, whether or not it can be loaded
    // now: a later try asks for it again.
    void Chosen(const std::string& uri);
    const std::string& ChosenUri() const { return productUri_; }
    // The view is sent to the product chosen last.
    void Navigating();
    // Whether the view's document is one of our own pages.
    bool ShowsOwnPage() const { return ownPageShown_; }
    // The name of the product whose own address the load under way began
    // with, or "" for any other load.
    std::string ProductOfLoad() const { return productLoad_ ? productName_ : std::string(); }
    // Our page for a failed product shows the picture these keep of it.
    void ShowLastViewsOf(const LastViews* views) { lastViews_ = views; }
    // The image page that the image entries are shown in.
    static bool IsImagePage(const std::string& uri);
    // Our page for a page that kept its web process busy and was ended.
    void ShowStopped(const std::string& uri);
    // Our page for `uri`, with this reason.
    void ShowFailure(const std::string& uri, const std::string& reason) { Show(uri, reason); }
    // The load of `uri` is being refused for this reason; our page follows
    // when the engine reports the load as ended.
    void Refusing(const std::string& uri, std::string reason);
    // Asked about every load event before anyone else hears of it.
    void LoadChanged(WebKitLoadEvent event) override;
    // Whether the last load event belonged to one of our own pages: that is
    // no download of the product, and the idle count is not reset for it.
    bool OwnPageEvent() const { return ownPageEvent_; }
    // One second: a server that does not answer at all is given up on.
    void Tick() override;
    void BeforeCommand() override;

    bool LoadFailed(const std::string& uri, GError* error) override;
    bool LoadFailedWithTlsErrors(const std::string& uri, GTlsCertificateFlags errors) override;
    bool DecidePolicy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) override;
    void ProcessTerminated(WebKitWebProcessTerminationReason reason) override;

    static constexpr int AnswerSeconds = 60;
    // A page is text for a person to read; beyond this it is refused unread.
    static constexpr gint64 LargestPageMegabytes = 256;

private:
    void Show(const std::string& uri, const std::string& reason, const std::string& address = {},
              const std::string& title = {});
    std::string CaptionFor(const std::string& uri) const;
    std::string LastViewFor(const std::string& uri) const;
    bool IsOwnPageEvent(WebKitLoadEvent event);

    void CheckErrorPage();
    void ShowIfPortRefused(const std::string& current);

    static void OnImageFailed(WebKitUserContentManager* manager, JSCValue* source, gpointer self);
    static void OnErrorPageData(GObject* resource, GAsyncResult* result, gpointer self);

    WebKitWebView* view_;
    const IdleWatchdog& watchdog_;
    std::filesystem::path localPages_;
    WebKitUserContentManager* content_;
    GCancellable* cancel_;  // cancels questions about a page still on their way

    const LastViews* lastViews_ = nullptr;
    std::string nextName_;
    std::string nextCaption_;
    std::string productName_;
    std::string productCaption_;
    std::string productUri_;
    bool expectProductLoad_ = false;
    bool productLoad_ = false;    // the load under way began with the product's own address

    bool ownLoadPending_ = false;  // one of our pages was asked for and has not started
    bool ownPageLoading_ = false;
    bool ownPageEvent_ = false;
    bool ownPageShown_ = false;

    // The engine names the old address when a load starts; the address asked
    // for comes with the navigation's policy decision before it.
    std::string requestedUri_;
    std::string loadUri_;           // the address the load under way asked for
    unsigned loadNumber_ = 0;

    std::string startedUri_;        // where the last load of a page began
    std::string waitingUri_;        // a load that has had no answer yet
    int waitingSeconds_ = 0;
    bool timedOut_ = false;         // the load under way was stopped for silence
    std::string refusedUri_;        // a load refused before it was shown, and why
    std::string refusedReason_;
    std::string errorPageUri_;      // a page the server answered with an error status and a page of its own
    guint errorPageStatus_ = 0;
};

}  // namespace nimbrel
