#pragma once

#include <webkit/webkit.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ChosenProduct.h"
#include "FailurePage.h"
#include "IdleWatchdog.h"
#include "Navigation.h"
#include "Notifier.h"
#include "PageGuard.h"
#include "ReloadTarget.h"
#include "WebView.h"

namespace nimbrel {

class Downloads;
class HungPages;

// The catalogue's web view, over WebKit. Its two events, a download that
// begins and a new document title, go to the idle watchdog. The pages are
// other people's: hung pages, downloads, new windows and failures are handled
// by the page guards, with messages to `messages` and our own pages styled
// like the local pages in `localPages`. The adapter is the one door to what
// the view loads: the catalogue's commands come through WebView, and the
// guards ask through Navigation.
class WebViewAdapter final : public WebView, private Navigation {
public:
    // The last good view of each product is kept in `lastViews`; none when empty.
    WebViewAdapter(IdleWatchdog& watchdog, std::string homeAddress, Notifier& messages,
                   const std::filesystem::path& localPages, const std::filesystem::path& lastViews = {});
    ~WebViewAdapter() override;
    WebViewAdapter(const WebViewAdapter&) = delete;
    WebViewAdapter& operator=(const WebViewAdapter&) = delete;

    GtkWidget* Widget() const { return GTK_WIDGET(view_); }
    WebKitWebView* View() const { return view_; }

    // The next navigation shows the product of this name and caption.
    void ShowingProduct(const std::string& name, const std::string& caption);
    // One second of Timer1.
    void Tick();
    // `settled` runs each time a load has finished and the page has stood
    // still for a moment since.
    void WhenSettled(std::function<void()> settled) { settled_ = std::move(settled); }

    // `print` shows the print dialog for a page's own window.print(), when
    // the page may have one, and gives it (nothing when one is open already).
    void WhenPagePrints(std::function<GtkWindow*(WebKitPrintOperation*)> print) { print_ = std::move(print); }
    // `waits(true)` when a box of the page waits for the person to come to
    // the window, `waits(false)` when it no longer does.
    void WhenPageWaits(std::function<void(bool)> waits) { pageWaits_ = std::move(waits); }

    NavigateResult Navigate(const std::string& address) override;
    void Refresh() override;
    // A reload in a web process of its own, for the unattended refresh.
    void RefreshInFreshProcess();
    void GoBack() override;
    void GoForward() override;
    void GoHome() override;
    void GoSearch() override;
    void Stop() override;

    // Told of every change of the load under way: whether one runs, and how
    // far it has come (0 to 1).
    using ProgressWatch = std::function<void(bool loading, double progress)>;
    void WatchProgress(ProgressWatch watch) { progressWatch_ = std::move(watch); }
    // Told what to say of a load that has had no answer for a while: what
    // loads, from where, how long it has waited; an empty text when nothing.
    using LoadStatusWatch = std::function<void(const std::string& text)>;
    void WatchLoadStatus(LoadStatusWatch watch) { loadStatusWatch_ = std::move(watch); }

    static constexpr const char* SearchAddress = "https://duckduckgo.com/";

private:
    // Navigation: what the guards may read and ask.
    const ChosenProduct& Chosen() const override { return chosen_; }
    const std::string& LoadUri() const override { return loadUri_; }
    bool ProductLoad() const override { return productLoad_; }
    bool OwnPageEvent() const override { return ownPageEvent_; }
    bool ShowsOwnPage() const override { return ownPageShown_; }
    bool OwnPageComing() const override { return ownLoadPending_ || ownPageLoading_; }
    void ShowFailure(const std::string& uri, const std::string& reason, const std::string& address = {},
                     const std::string& title = {}) override;
    void Refuse(const std::string& uri, std::string reason) override;
    void EndPageProcess() override;
    void Load(const std::string& uri) override;
    void Reload() override;
    void StopLoading() override;

    // What the door knows of the load under way, from each of its events
    // before any guard hears of it.
    void RecordLoad(WebKitLoadEvent event);
    // The view is sent to the product chosen last.
    void LoadingProduct();

    // The one place where the view's signals are connected.
    void ConnectSignals();
    static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
    static void OnTitleChanged(GObject* view, GParamSpec* property, gpointer self);
    static gboolean OnDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
    static gboolean OnLoadFailed(WebKitWebView* view, WebKitLoadEvent event, char* uri, GError* error, gpointer self);
    static gboolean OnTlsErrors(WebKitWebView* view, char* uri, GTlsCertificate* certificate,
                                GTlsCertificateFlags errors, gpointer self);
    static void OnResourceLoadStarted(WebKitWebView* view, WebKitWebResource* resource, WebKitURIRequest* request,
                                      gpointer self);
    static void OnProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self);
    static void OnResponsiveChanged(GObject* view, GParamSpec* property, gpointer self);
    static gboolean OnContextMenu(WebKitWebView* view, WebKitContextMenu* menu, WebKitHitTestResult* hit,
                                  gpointer self);
    static GtkWidget* OnCreate(WebKitWebView* view, WebKitNavigationAction* action, gpointer self);
    static void OnProgressChanged(GObject* view, GParamSpec* property, gpointer self);
    static void OnNetworkChanged(GNetworkMonitor* monitor, gboolean available, gpointer self);
    // The network has stood still since it last changed.
    void NetworkSettled();
    static gboolean OnPrint(WebKitWebView* view, WebKitPrintOperation* operation, gpointer self);
    // What a reload asks for now: the page shown, or the product chosen last.
    ReloadTarget WhatReloadsNow() const;
    // The product chosen last, asked for again, for a person or unattended.
    void LoadChosen(bool byPerson);
    static gboolean OnScriptDialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer self);
    static gboolean OnInput(GtkEventControllerLegacy* controller, GdkEvent* event, gpointer self);
    void ReportTitle();
    static void OnDocumentTitle(GObject* view, GAsyncResult* result, gpointer self);
    void BeforeCommand();
    void OpenForPerson(const std::string& uri);

    IdleWatchdog& watchdog_;
    std::string homeAddress_;
    WebKitWebView* view_;      // a reference of our own, released in the destructor
    GCancellable* pending_;    // cancels title questions still on their way
    GtkEventController* input_ = nullptr;  // owned by the view
    LastViewStore lastViews_;  // one store for the failure page and the guard: the newest picture may be held
    FailurePage failurePage_;
    // The page guards, in the order they are asked (see the constructor),
    // and destroyed in reverse. Two are asked by name as well.
    std::vector<std::unique_ptr<PageGuard>> guards_;
    HungPages* hung_ = nullptr;
    Downloads* downloads_ = nullptr;

    ChosenProduct chosen_;
    std::string requestedUri_;       // the address of the navigation about to start, from its policy decision
    std::string loadUri_;            // the address the load under way asked for
    bool expectProductLoad_ = false; // the next load is the product chosen
    bool productLoad_ = false;       // the load under way began with the product's own address
    bool productShown_ = false;      // the document shown came from such a load, whatever address it gave itself since
    bool ownLoadPending_ = false;    // one of our pages was asked for and has not started
    bool ownPageLoading_ = false;
    bool ownPageEvent_ = false;
    bool ownPageShown_ = false;
    std::string refusedUri_;         // a load refused before it was shown, and why
    std::string refusedReason_;
    int leftoverSeconds_ = 0;
    int networkSettling_ = 0;  // seconds until the network counts as settled; 0 when not waited for
    int cutShortTries_ = 0;    // loads cut short and tried again since the network last changed
    static constexpr int NetworkSettleSeconds = 2;
    static constexpr int MostCutShortTries = 3;
    ProgressWatch progressWatch_;
    LoadStatusWatch loadStatusWatch_;
    std::function<GtkWindow*(WebKitPrintOperation*)> print_;
    std::function<void(bool)> pageWaits_;
    std::function<void()> settled_;
    guint settling_ = 0;       // runs settled_ once the finished load has stood still
    static constexpr guint SettleMs = 2000;
};

}  // namespace nimbrel
