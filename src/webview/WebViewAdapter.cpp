#include "WebViewAdapter.h"

#include <gio/gio.h>

#include <utility>

#include "Address.h"
#include "Catalogue.h"
#include "Downloads.h"
#include "EngineOwnAllocations.h"
#include "EngineSettings.h"
#include "FailurePages.h"
#include "HungPages.h"
#include "LastViews.h"
#include "LoadStatus.h"
#include "NewWindows.h"
#include "PageDialogs.h"
#include "MemoryPages.h"
#include "RunawayPages.h"
#include "ShownAddress.h"
#include "Texts.h"
#include "WebProcessLeftovers.h"

namespace nimbrel {

WebViewAdapter::WebViewAdapter(IdleWatchdog& watchdog, std::string homeAddress, Notifier& messages,
                               const std::filesystem::path& localPages, const std::filesystem::path& lastViews)
    : watchdog_(watchdog), homeAddress_(std::move(homeAddress)),
      lastViews_(lastViews), failurePage_(watchdog_, localPages, lastViews_) {
    // Nothing is kept between runs: no cookies, no disk cache, no history.
    g_autoptr(WebKitNetworkSession) session = webkit_network_session_new_ephemeral();
    g_autoptr(WebKitSettings) settings = webkit_settings_new();
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    g_autoptr(WebKitWebContext) context = NewContextKeepingOnlyThePageShown(settings);
    pending_ = g_cancellable_new();
    {
        [[maybe_unused]] const EngineOwnAllocations engine;
        view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "network-session", session,
                                             "settings", settings, nullptr));
    }
    g_object_ref_sink(view_);

    // The order in which the guards hear of everything. FailurePages comes
    // first: an error response for the page is answered by our page, never
    // saved as a file, so Downloads never sees it. PageDialogs comes before
    // HungPages: a command first closes the page's own box, which lets the
    // page go on, and only then is it judged hung. RunawayPages and
    // MemoryPages answer nothing and only end a page, so their places do
    // not matter. ShownAddress comes after NewWindows: its items go at the
    // end of the context menu once the others have taken out what cannot be
    // offered. LastViews and LoadStatus come last: they only look, at a load
    // the others have all let through.
    Navigation& door = *this;
    auto dialogs = std::make_unique<PageDialogs>(view_, [this](WebKitPrintOperation* operation) -> GtkWindow* {
        return print_ ? print_(operation) : nullptr;
    }, [this](bool waiting) {
        if (pageWaits_) pageWaits_(waiting);
    });
    auto hung = std::make_unique<HungPages>(view_, door, *dialogs);
    auto downloads = std::make_unique<Downloads>(view_, webkit_web_view_get_network_session(view_), messages, door);
    hung_ = hung.get();
    downloads_ = downloads.get();
    guards_.push_back(std::make_unique<FailurePages>(view_, door));
    guards_.push_back(std::move(dialogs));
    guards_.push_back(std::move(hung));
    guards_.push_back(std::make_unique<RunawayPages>(view_, door));
    guards_.push_back(std::make_unique<MemoryPages>(view_, door));
    guards_.push_back(std::move(downloads));
    guards_.push_back(std::make_unique<NewWindows>(view_, [this](const std::string& uri) { OpenForPerson(uri); }));
    guards_.push_back(std::make_unique<ShownAddress>(view_, std::string(texts::ImagePageFile), messages));
    guards_.push_back(std::make_unique<LastViews>(view_, door, lastViews_));
    guards_.push_back(std::make_unique<LoadStatus>(view_, door, [this](const std::string& text) {
        if (loadStatusWatch_) loadStatusWatch_(text);
    }));
    ConnectSignals();
}

void WebViewAdapter::ConnectSignals() {
    g_signal_connect(view_, "load-changed", G_CALLBACK(OnLoadChanged), this);
    g_signal_connect(view_, "notify::title", G_CALLBACK(OnTitleChanged), this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
    g_signal_connect(view_, "load-failed", G_CALLBACK(OnLoadFailed), this);
    g_signal_connect(view_, "load-failed-with-tls-errors", G_CALLBACK(OnTlsErrors), this);
    g_signal_connect(view_, "resource-load-started", G_CALLBACK(OnResourceLoadStarted), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(OnProcessTerminated), this);
    g_signal_connect(view_, "notify::is-web-process-responsive", G_CALLBACK(OnResponsiveChanged), this);
    g_signal_connect(view_, "context-menu", G_CALLBACK(OnContextMenu), this);
    g_signal_connect(view_, "create", G_CALLBACK(OnCreate), this);
    g_signal_connect(view_, "notify::estimated-load-progress", G_CALLBACK(OnProgressChanged), this);
    g_signal_connect(view_, "notify::is-loading", G_CALLBACK(OnProgressChanged), this);
    // The system's word that the network has changed, not the view's: a
    // window started before the network, or that lost it, gets its product
    // once the network has settled.
    g_signal_connect(g_network_monitor_get_default(), "network-changed", G_CALLBACK(OnNetworkChanged), this);
    g_signal_connect(view_, "script-dialog", G_CALLBACK(OnScriptDialog), this);
    g_signal_connect(view_, "print", G_CALLBACK(OnPrint), this);
    // Before the page sees them: what a person does in the page itself.
    input_ = gtk_event_controller_legacy_new();
    gtk_event_controller_set_propagation_phase(input_, GTK_PHASE_CAPTURE);
    g_signal_connect(input_, "event", G_CALLBACK(OnInput), this);
    gtk_widget_add_controller(GTK_WIDGET(view_), input_);
}

WebViewAdapter::~WebViewAdapter() {
    if (settling_) g_source_remove(settling_);
    g_signal_handlers_disconnect_by_data(view_, this);
    g_signal_handlers_disconnect_by_data(g_network_monitor_get_default(), this);
    gtk_widget_remove_controller(GTK_WIDGET(view_), input_);
    // A guard may hold one asked before it (HungPages holds PageDialogs).
    while (!guards_.empty()) guards_.pop_back();
    g_cancellable_cancel(pending_);
    g_object_unref(pending_);
    // The page's process goes with the window, even one that is stuck.
    webkit_web_view_terminate_web_process(view_);
    g_object_unref(view_);
}

void WebViewAdapter::ShowingProduct(const std::string& name, const std::string& caption) {
    chosen_.Showing(name, caption);
}

void WebViewAdapter::Tick() {
    for (const auto& guard : guards_) guard->Tick();
    if (networkSettling_ > 0 && --networkSettling_ == 0) NetworkSettled();
    // Every fresh web process leaves a directory behind when it ends.
    if (++leftoverSeconds_ >= 10) {
        leftoverSeconds_ = 0;
        leftovers::RemoveEnded();
    }
}

void WebViewAdapter::BeforeCommand() {
    for (const auto& guard : guards_) guard->BeforeCommand();
}

void WebViewAdapter::OpenForPerson(const std::string& uri) {
    BeforeCommand();
    for (const auto& guard : guards_) guard->PersonChose(uri);
    Load(uri);
}

NavigateResult WebViewAdapter::Navigate(const std::string& address) {
    std::string why;
    const std::string uri = ResolveAddress(address, why);
    if (uri.empty()) return NavigateResult::Refused(why);

    g_autoptr(GUri) parsed = g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, nullptr);
    const char* host = parsed ? g_uri_get_host(parsed) : nullptr;
    const bool isWeb = parsed && g_uri_get_scheme(parsed) && g_str_has_prefix(g_uri_get_scheme(parsed), "http");
    // Remembered even when it cannot be loaded now: ReLoad, the idle refresh
    // and a network that comes back ask for it again.
    chosen_.Chose(uri);
    // A cheap question to the system, never a look-up on the event thread.
    if (isWeb && !(host && IsLoopbackHost(host)) &&
        !g_network_monitor_get_network_available(g_network_monitor_get_default()))
        return NavigateResult::Refused("No network connection is available to open " + address + ".");

    LoadingProduct();
    OpenForPerson(uri);
    return NavigateResult::Ok();
}

ReloadTarget WebViewAdapter::WhatReloadsNow() const {
    const char* uri = webkit_web_view_get_uri(view_);
    return WhatReloads({uri ? uri : "", ownPageShown_}, chosen_);
}

// Not through the network check of a person's choice: the failure, if any,
// is told on our page.
void WebViewAdapter::LoadChosen(bool byPerson) {
    const std::string uri = chosen_.Uri();
    if (byPerson)
        for (const auto& guard : guards_) guard->PersonChose(uri);
    LoadingProduct();
    Load(uri);
}

// A network that goes down and up again and again tells of every step, and
// cuts short the loads begun in between: the product is asked for again
// once the network has stood still for a moment.
void WebViewAdapter::OnNetworkChanged(GNetworkMonitor*, gboolean available, gpointer self) {
    auto* adapter = static_cast<WebViewAdapter*>(self);
    adapter->networkSettling_ = available ? NetworkSettleSeconds : 0;
    adapter->cutShortTries_ = 0;
}

void WebViewAdapter::NetworkSettled() {
    if (!g_network_monitor_get_network_available(g_network_monitor_get_default()) ||
        WhatReloadsNow().What != ReloadTarget::Kind::ProductChosen || webkit_web_view_is_loading(view_))
        return;
    LoadChosen(false);
}

void WebViewAdapter::Refresh() {
    BeforeCommand();
    if (WhatReloadsNow().What == ReloadTarget::Kind::ProductChosen) {
        LoadChosen(true);
        return;
    }
    // A reload asks for the file a download may have saved before; the page
    // itself is the one whose process was just found well.
    if (const char* uri = webkit_web_view_get_uri(view_)) downloads_->PersonChose(uri);
    Reload();
}

// The engine frees a reloaded document only when its script collector runs,
// and a page with little script of its own gives it no reason to: each reload
// of scripts and changing images then kept every earlier copy, some 15 MB a
// time, without end. A web process of its own for every unattended refresh
// keeps a window that stands for days at the size it started with.
void WebViewAdapter::RefreshInFreshProcess() {
    // Asked before the process ends: a view without its process has no address.
    const ReloadTarget target = WhatReloadsNow();
    for (const auto& guard : guards_) guard->UnattendedRefresh();
    EndPageProcess();
    if (target.What == ReloadTarget::Kind::ProductChosen) {
        LoadChosen(false);
        return;
    }
    Reload();
}

void WebViewAdapter::GoBack() {
    BeforeCommand();
    if (webkit_web_view_can_go_back(view_)) webkit_web_view_go_back(view_);
}

void WebViewAdapter::GoForward() {
    BeforeCommand();
    if (webkit_web_view_can_go_forward(view_)) webkit_web_view_go_forward(view_);
}

void WebViewAdapter::GoHome() { Navigate(homeAddress_); }

void WebViewAdapter::GoSearch() { Navigate(SearchAddress); }

void WebViewAdapter::Stop() {
    if (hung_->KnownToHang()) {
        // Stopping a stuck page is ending it; our page says what happened.
        BeforeCommand();
        if (const char* uri = webkit_web_view_get_uri(view_)) ShowFailure(uri, texts::PageStopped);
        return;
    }
    StopLoading();
}

void WebViewAdapter::OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    auto* adapter = static_cast<WebViewAdapter*>(self);
    adapter->RecordLoad(event);
    for (const auto& guard : adapter->guards_) guard->LoadChanged(event);
    if (event == WEBKIT_LOAD_FINISHED && adapter->settled_) {
        if (adapter->settling_) g_source_remove(adapter->settling_);
        adapter->settling_ = g_timeout_add_once(SettleMs, [](gpointer data) {
            auto* settled = static_cast<WebViewAdapter*>(data);
            settled->settling_ = 0;
            settled->settled_();
        }, adapter);
    }
    // Our own pages are no download of the product and keep their own title.
    if (adapter->ownPageEvent_) return;
    if (event == WEBKIT_LOAD_STARTED) adapter->watchdog_.DownloadBegin();
    if (event == WEBKIT_LOAD_FINISHED) adapter->ReportTitle();
}

gboolean WebViewAdapter::OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                        gpointer self) {
    auto* adapter = static_cast<WebViewAdapter*>(self);
    // The engine names the old address when a load starts; the address asked
    // for comes with the navigation's policy decision before it.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        adapter->requestedUri_ = uri ? uri : "";
    }
    for (const auto& guard : static_cast<WebViewAdapter*>(self)->guards_)
        if (guard->DecidePolicy(decision, type)) return TRUE;
    return FALSE;
}

gboolean WebViewAdapter::OnLoadFailed(WebKitWebView*, WebKitLoadEvent, char* uri, GError* error, gpointer self) {
    auto* adapter = static_cast<WebViewAdapter*>(self);
    const std::string failed = uri ? uri : "";
    // Cut short beneath the engine, as a changing network does: tried again
    // once the network has settled, a few times at most.
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) && adapter->cutShortTries_ < MostCutShortTries) {
        ++adapter->cutShortTries_;
        adapter->networkSettling_ = NetworkSettleSeconds;
    }
    // A load the door was asked to refuse ends on our page, with the reason given then.
    if (!adapter->refusedUri_.empty() && failed == adapter->refusedUri_) {
        adapter->refusedUri_.clear();
        adapter->ShowFailure(failed, adapter->refusedReason_);
        return TRUE;
    }
    for (const auto& guard : adapter->guards_)
        if (guard->LoadFailed(failed, error)) return TRUE;
    return FALSE;
}

gboolean WebViewAdapter::OnTlsErrors(WebKitWebView*, char* uri, GTlsCertificate*, GTlsCertificateFlags errors,
                                     gpointer self) {
    for (const auto& guard : static_cast<WebViewAdapter*>(self)->guards_)
        if (guard->LoadFailedWithTlsErrors(uri ? uri : "", errors)) return TRUE;
    return FALSE;
}

void WebViewAdapter::OnResourceLoadStarted(WebKitWebView*, WebKitWebResource* resource, WebKitURIRequest*,
                                           gpointer self) {
    for (const auto& guard : static_cast<WebViewAdapter*>(self)->guards_) guard->ResourceLoadStarted(resource);
}

void WebViewAdapter::OnProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
    for (const auto& guard : static_cast<WebViewAdapter*>(self)->guards_) guard->ProcessTerminated(reason);
}

void WebViewAdapter::OnResponsiveChanged(GObject* view, GParamSpec*, gpointer self) {
    const bool responsive = webkit_web_view_get_is_web_process_responsive(WEBKIT_WEB_VIEW(view));
    for (const auto& guard : static_cast<WebViewAdapter*>(self)->guards_) guard->ResponsivenessChanged(responsive);
}

gboolean WebViewAdapter::OnContextMenu(WebKitWebView*, WebKitContextMenu* menu, WebKitHitTestResult* hit,
                                       gpointer self) {
    for (const auto& guard : static_cast<WebViewAdapter*>(self)->guards_) guard->ContextMenu(menu, hit);
    return FALSE;
}

GtkWidget* WebViewAdapter::OnCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer self) {
    for (const auto& guard : static_cast<WebViewAdapter*>(self)->guards_)
        if (GtkWidget* widget = guard->Create(action)) return widget;
    return nullptr;
}

void WebViewAdapter::OnProgressChanged(GObject*, GParamSpec*, gpointer self) {
    auto* adapter = static_cast<WebViewAdapter*>(self);
    if (adapter->progressWatch_)
        adapter->progressWatch_(webkit_web_view_is_loading(adapter->view_),
                                webkit_web_view_get_estimated_load_progress(adapter->view_));
}

gboolean WebViewAdapter::OnPrint(WebKitWebView*, WebKitPrintOperation* operation, gpointer self) {
    for (const auto& guard : static_cast<WebViewAdapter*>(self)->guards_)
        if (guard->Print(operation)) return TRUE;
    return FALSE;
}

gboolean WebViewAdapter::OnScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self) {
    for (const auto& guard : static_cast<WebViewAdapter*>(self)->guards_)
        if (guard->ScriptDialog(dialog)) return TRUE;
    return FALSE;
}

gboolean WebViewAdapter::OnInput(GtkEventControllerLegacy*, GdkEvent* event, gpointer self) {
    PageGuard::Hand hand;
    switch (gdk_event_get_event_type(event)) {
    case GDK_KEY_PRESS:
    case GDK_BUTTON_PRESS:
    case GDK_TOUCH_BEGIN:
        hand = PageGuard::Hand::Press;
        break;
    case GDK_SCROLL:
        hand = PageGuard::Hand::Wheel;
        break;
    case GDK_MOTION_NOTIFY:
        hand = PageGuard::Hand::Pointer;
        break;
    default:
        return FALSE;
    }
    for (const auto& guard : static_cast<WebViewAdapter*>(self)->guards_) guard->PersonUsedView(hand);
    return FALSE;  // the page has it as well
}

void WebViewAdapter::OnTitleChanged(GObject*, GParamSpec*, gpointer self) {
    auto* adapter = static_cast<WebViewAdapter*>(self);
    const char* title = webkit_web_view_get_title(adapter->view_);
    // Every navigation first clears the title; that passing blank is no news.
    if (title && *title) adapter->watchdog_.TitleChange(title);
}

// A document that finished loading without a title is known by its address;
// a local file by its path. That is how the local warnings page is recognised.
// The engine may announce a real title only after the load has finished, so
// the document itself is asked whether it has one.
void WebViewAdapter::ReportTitle() {
    const char* title = webkit_web_view_get_title(view_);
    if (title && *title) return;
    webkit_web_view_evaluate_javascript(view_, "document.title", -1, nullptr, nullptr, pending_, OnDocumentTitle,
                                        this);
}

void WebViewAdapter::OnDocumentTitle(GObject* view, GAsyncResult* result, gpointer self) {
    g_autoptr(GError) error = nullptr;
    g_autoptr(JSCValue) value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;  // the adapter is gone
    auto* adapter = static_cast<WebViewAdapter*>(self);
    g_autofree char* documentTitle = value && jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
    const char* title = webkit_web_view_get_title(adapter->view_);
    if ((documentTitle && *documentTitle) || (title && *title)) return;
    const char* uri = webkit_web_view_get_uri(adapter->view_);
    if (!uri) return;
    g_autofree char* path = g_str_has_prefix(uri, "file:") ? g_filename_from_uri(uri, nullptr, nullptr) : nullptr;
    adapter->watchdog_.TitleChange(path ? path : uri);
}

void WebViewAdapter::LoadingProduct() {
    expectProductLoad_ = true;
    ownLoadPending_ = false;
}

void WebViewAdapter::RecordLoad(WebKitLoadEvent event) {
    const char* current = webkit_web_view_get_uri(view_);
    switch (event) {
    case WEBKIT_LOAD_STARTED: {
        const std::string requested = std::exchange(requestedUri_, {});
        ownPageLoading_ = std::exchange(ownLoadPending_, false);
        ownPageEvent_ = ownPageLoading_;
        if (ownPageLoading_) return;
        loadUri_ = !requested.empty() ? requested : current ? current : "";
        productLoad_ = expectProductLoad_ || loadUri_ == chosen_.Uri();
        expectProductLoad_ = false;
        return;
    }
    case WEBKIT_LOAD_REDIRECTED:
        if (!ownPageLoading_) loadUri_ = current ? current : "";
        ownPageEvent_ = ownPageLoading_;
        return;
    case WEBKIT_LOAD_COMMITTED:
        if (!ownPageLoading_) productShown_ = productLoad_;
        ownPageShown_ = ownPageLoading_;
        ownPageEvent_ = ownPageLoading_;
        return;
    case WEBKIT_LOAD_FINISHED:
        ownPageEvent_ = std::exchange(ownPageLoading_, false);
        return;
    }
}

void WebViewAdapter::ShowFailure(const std::string& uri, const std::string& reason, const std::string& address,
                                 const std::string& title) {
    const FailurePage::Made page = failurePage_.For(chosen_, productLoad_, uri, reason, address, title);
    ownLoadPending_ = true;
    webkit_web_view_load_alternate_html(view_, page.Html.c_str(), page.Uri.c_str(), nullptr);
}

void WebViewAdapter::Refuse(const std::string& uri, std::string reason) {
    refusedUri_ = uri;
    refusedReason_ = std::move(reason);
}

void WebViewAdapter::EndPageProcess() { webkit_web_view_terminate_web_process(view_); }

void WebViewAdapter::Load(const std::string& uri) { webkit_web_view_load_uri(view_, uri.c_str()); }

// A product's page that moved its own address (history.pushState) is
// reloaded there, and that is still the product's load.
void WebViewAdapter::Reload() {
    expectProductLoad_ = productShown_ && !ownPageShown_;
    webkit_web_view_reload(view_);
}

void WebViewAdapter::StopLoading() { webkit_web_view_stop_loading(view_); }

}  // namespace nimbrel
