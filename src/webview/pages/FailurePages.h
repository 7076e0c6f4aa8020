#pragma once

#include <webkit/webkit.h>

#include <optional>
#include <string>

#include "Navigation.h"
#include "PageGuard.h"

namespace nimbrel {

// When a product cannot be shown, the view shows a page of our own in its
// place (FailurePage says what it holds): for a load that failed, an answer
// the view cannot show, a certificate, a server that never answers, a
// picture that did not come, a web process that ended. A server that
// answers an error status with a page of its own has that page shown: it
// may say where the product went. Ours stands in only for what the engine
// cannot show. Certificate errors are never accepted. Our page is asked of
// the navigation door, which knows which loads are ours.
class FailurePages final : public PageGuard {
public:
    FailurePages(WebKitWebView* view, Navigation& navigation);
    ~FailurePages() override;
    FailurePages(const FailurePages&) = delete;
    FailurePages& operator=(const FailurePages&) = delete;

    void LoadChanged(WebKitLoadEvent event) override;
    // One second: a server that does not answer at all is given up on.
    void Tick() override;
    void BeforeCommand() override;

    bool LoadFailed(const std::string& uri, GError* error) override;
    bool LoadFailedWithTlsErrors(const std::string& uri, GTlsCertificateFlags errors) override;
    bool DecidePolicy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) override;
    void ProcessTerminated(WebKitWebProcessTerminationReason reason) override;
    // The image page's picture is followed, to say why it did not come.
    void ResourceLoadStarted(WebKitWebResource* resource) override;

    static constexpr int AnswerSeconds = 60;
    // A page is text for a person to read; beyond this it is refused unread.
    static constexpr gint64 LargestPageMegabytes = 256;

private:
    void CheckErrorPage();
    void ShowIfPortRefused(const std::string& current);

    void ForgetPicture();
    void ShowPictureFailure();

    static void OnImageFailed(WebKitUserContentManager* manager, JSCValue* source, gpointer self);
    static void OnPictureFailed(WebKitWebResource* resource, GError* error, gpointer self);
    static void OnPictureFinished(WebKitWebResource* resource, gpointer self);
    static void OnErrorPageData(GObject* resource, GAsyncResult* result, gpointer self);

    WebKitWebView* view_;
    Navigation& navigation_;
    WebKitUserContentManager* content_;
    GCancellable* cancel_;  // cancels questions about a page still on their way

    unsigned loadNumber_ = 0;
    std::string startedUri_;        // where the last load of a page began
    std::string waitingUri_;        // a load that has had no answer yet
    int waitingSeconds_ = 0;
    bool timedOut_ = false;         // the load under way was stopped for silence
    std::string errorPageUri_;      // a page the server answered with an error status and a page of its own
    guint errorPageStatus_ = 0;
    // The image page's picture, while the page is shown: a reference of our
    // own. The engine says why it failed; the page itself says that it
    // showed none, which may come first.
    WebKitWebResource* picture_ = nullptr;
    std::optional<std::string> pictureReason_;  // empty: no reason to give
    std::string failedPicture_;                 // the picture the page showed none of
    int failedPictureSeconds_ = 0;
    static constexpr int PictureReasonSeconds = 2;  // the longest wait for the engine's word
};

}  // namespace nimbrel
