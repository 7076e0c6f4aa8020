#include "FailurePages.h"

#include <libsoup/soup.h>

#include <memory>
#include <string_view>
#include <utility>

#include "Address.h"
#include "ImagePage.h"
#include "Texts.h"
#include "WebPorts.h"

namespace nimbrel {
namespace {

constexpr const char* ImageWorld = "nimbrel";
constexpr const char* ImageHandler = "imageFailed";

// Runs apart from the page's own scripts, in the image page only: the page
// has one picture, and when it fails the server sent none.
constexpr const char* ImageWatch = R"(
(function () {
    if (location.protocol !== 'file:' || !location.pathname.endsWith('/temp.htm')) return;
    for (const image of document.images) {
        const source = image.getAttribute('src');
        if (!source) continue;
        const report = () => window.webkit.messageHandlers.imageFailed.postMessage(source);
        if (image.complete && image.naturalWidth === 0) report();
        else image.addEventListener('error', report, { once: true });
    }
})();
)";

std::string TlsReason(GTlsCertificateFlags errors) {
    std::string why;
    if (errors & G_TLS_CERTIFICATE_UNKNOWN_CA)
        why = "its certificate is not signed by an authority this computer trusts (it may be self-signed)";
    else if (errors & G_TLS_CERTIFICATE_BAD_IDENTITY)
        why = "its certificate belongs to another site";
    else if (errors & G_TLS_CERTIFICATE_EXPIRED)
        why = "its certificate has expired";
    else if (errors & G_TLS_CERTIFICATE_NOT_ACTIVATED)
        why = "its certificate is not valid yet";
    else if (errors & G_TLS_CERTIFICATE_REVOKED)
        why = "its certificate has been revoked";
    else if (errors & G_TLS_CERTIFICATE_INSECURE)
        why = "its certificate uses an insecure algorithm";
    else
        why = "its certificate could not be checked";
    return "The secure connection was refused: " + why + ". Nimbrel does not accept such a certificate.";
}

// `thing` is what was asked for: "page", or "picture" for the image page's.
std::string StatusReason(guint status, const std::string& thing = "page") {
    const std::string answer = "The server answered " + std::to_string(status) + " " + soup_status_get_phrase(status);
    if (status == SOUP_STATUS_NOT_FOUND || status == SOUP_STATUS_GONE)
        return answer + ": it has no " + thing + " at this address (any more).";
    if (status >= 500) return answer + ": the server has a problem of its own.";
    return answer + ": it will not give out this " + thing + ".";
}

std::string SilenceReason(bool picture = false) {
    return std::string(picture ? "The picture's server" : "The server") + " did not answer within " +
           std::to_string(FailurePages::AnswerSeconds) + " seconds.";
}

std::string NetworkReason(const GError* error, const std::string& thing = "page") {
    if (g_error_matches(error, G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND) ||
        g_error_matches(error, G_RESOLVER_ERROR, G_RESOLVER_ERROR_TEMPORARY_FAILURE))
        return texts::ServerNameNotFound;
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED))
        return texts::ConnectionRefused;
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT))
        return texts::NoAnswerInTime;
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE) ||
        g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE))
        return texts::ServerUnreachable;
    return "The " + thing + " could not be loaded: " + (error ? error->message : texts::NoReasonGiven) + ".";
}

// The engine does not connect to ports kept for other services (9, 25, ...):
// such a load gives no failure, only an empty page in its place.
std::string PortReason(const std::string& uri) {
    g_autoptr(GUri) parsed = g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, nullptr);
    const int port = parsed ? g_uri_get_port(parsed) : -1;
    if (port < 0) return texts::PageNotOpened;
    return std::string(texts::RefusedPortBefore) + std::to_string(port) + texts::RefusedPortAfter;
}

bool IsWebAddress(const std::string& uri) { return uri.starts_with("http://") || uri.starts_with("https://"); }

// A picture from another computer cannot come while this one has no network.
bool OfflineFor(const std::string& image) {
    g_autoptr(GUri) parsed = g_uri_parse(image.c_str(), G_URI_FLAGS_NONE, nullptr);
    const char* host = parsed ? g_uri_get_host(parsed) : nullptr;
    if (!host || !IsWebAddress(image) || IsLoopbackHost(host)) return false;
    return !g_network_monitor_get_network_available(g_network_monitor_get_default());
}

// What the question about an error page's content must remember.
struct ErrorPageQuestion {
    FailurePages* Pages;
    unsigned Load;
    std::string Uri;
    guint Status;
};

bool IsWeb(const char* scheme) { return scheme && (g_str_equal(scheme, "http") || g_str_equal(scheme, "https")); }

// The kind of address a web page was sent on to, when the load that began
// with `started` was sent off the web and failed at `failed`.
std::string RedirectScheme(const std::string& started, const std::string& failed, const GError* error) {
    if (!IsWeb(g_uri_peek_scheme(started.c_str()))) return {};
    const char* scheme = g_uri_peek_scheme(failed.c_str());
    if (failed != started && scheme && !IsWeb(scheme) && !g_str_equal(scheme, "file")) return scheme;
    // Sent on to an ftp: address, the load fails under the web page's own.
    if (failed == started && error && error->message &&
        std::string_view(error->message).starts_with("FTP URLs are disabled"))
        return "ftp";
    return {};
}

// A file to save is the download's business, whatever its size.
bool ShownInTheView(WebKitResponsePolicyDecision* response) {
    SoupMessageHeaders* headers =
        webkit_uri_response_get_http_headers(webkit_response_policy_decision_get_response(response));
    g_autofree char* disposition = nullptr;
    const bool attachment = headers && soup_message_headers_get_content_disposition(headers, &disposition, nullptr) &&
                            g_ascii_strcasecmp(disposition, "attachment") == 0;
    return !attachment && webkit_response_policy_decision_is_mime_type_supported(response);
}

}  // namespace

FailurePages::FailurePages(WebKitWebView* view, Navigation& navigation)
    : view_(view), navigation_(navigation),
      content_(WEBKIT_USER_CONTENT_MANAGER(g_object_ref(webkit_web_view_get_user_content_manager(view)))),
      cancel_(g_cancellable_new()) {
    webkit_user_content_manager_register_script_message_handler(content_, ImageHandler, ImageWorld);
    g_signal_connect(content_, (std::string("script-message-received::") + ImageHandler).c_str(),
                     G_CALLBACK(OnImageFailed), this);
    // Only local files are given the script: a world of its own in every
    // product's page would keep the page's script engine waking at idle.
    static const char* const localFiles[] = {"file:///*", nullptr};
    g_autoptr(WebKitUserScript) watch = webkit_user_script_new_for_world(
        ImageWatch, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, ImageWorld,
        localFiles, nullptr);
    webkit_user_content_manager_add_script(content_, watch);
}

FailurePages::~FailurePages() {
    ForgetPicture();
    g_signal_handlers_disconnect_by_data(content_, this);
    g_object_unref(content_);
    g_cancellable_cancel(cancel_);
    g_object_unref(cancel_);
}

// Our own pages are not waited for, and an error page of theirs is no one's.
void FailurePages::LoadChanged(WebKitLoadEvent event) {
    const bool own = navigation_.OwnPageEvent();
    switch (event) {
    case WEBKIT_LOAD_STARTED:
        ++loadNumber_;
        errorPageUri_.clear();
        timedOut_ = false;
        ForgetPicture();
        if (own) {
            waitingUri_.clear();
            return;
        }
        startedUri_ = navigation_.LoadUri();
        waitingUri_ = navigation_.LoadUri();
        waitingSeconds_ = 0;
        return;
    case WEBKIT_LOAD_REDIRECTED:
        if (!own) waitingUri_ = navigation_.LoadUri();
        return;
    case WEBKIT_LOAD_COMMITTED: {
        // The image page itself is at hand; its picture is what is waited for.
        const char* current = webkit_web_view_get_uri(view_);
        if (!own && !(current && IsImagePageUri(current))) waitingUri_.clear();
        return;
    }
    case WEBKIT_LOAD_FINISHED: {
        waitingUri_.clear();
        if (own) return;
        if (!errorPageUri_.empty()) CheckErrorPage();
        const char* current = webkit_web_view_get_uri(view_);
        ShowIfPortRefused(current ? current : "");
        return;
    }
    }
}

void FailurePages::Tick() {
    if (!failedPicture_.empty() && ++failedPictureSeconds_ >= PictureReasonSeconds) ShowPictureFailure();
    // Our page is on its way in place of whatever was waited for.
    if (navigation_.OwnPageComing()) waitingUri_.clear();
    if (waitingUri_.empty() || ++waitingSeconds_ < AnswerSeconds) return;
    waitingUri_.clear();
    timedOut_ = true;
    navigation_.StopLoading();  // the load then fails as stopped, and our page follows
}

// A person's command replaces a load that was given up on.
void FailurePages::BeforeCommand() { timedOut_ = false; }

// A load of a web address that ends on an empty page without a failure is one
// the engine would not make.
void FailurePages::ShowIfPortRefused(const std::string& current) {
    if (current != "about:blank" || !IsWebAddress(navigation_.LoadUri())) return;
    navigation_.ShowFailure(navigation_.LoadUri(), PortReason(navigation_.LoadUri()));
}

// The server's own page for an error status is shown, unless it turned out
// empty: then ours says what happened. (The engine shows an empty answer as
// a document of one NUL byte.)
void FailurePages::CheckErrorPage() {
    WebKitWebResource* resource = webkit_web_view_get_main_resource(view_);
    if (!resource) return;
    auto* question = new ErrorPageQuestion{this, loadNumber_, std::exchange(errorPageUri_, {}), errorPageStatus_};
    webkit_web_resource_get_data(resource, cancel_, OnErrorPageData, question);
}

void FailurePages::OnErrorPageData(GObject* resource, GAsyncResult* result, gpointer data) {
    const std::unique_ptr<ErrorPageQuestion> question(static_cast<ErrorPageQuestion*>(data));
    gsize size = 0;
    g_autoptr(GError) error = nullptr;
    g_autofree guchar* bytes =
        webkit_web_resource_get_data_finish(WEBKIT_WEB_RESOURCE(resource), result, &size, &error);
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;  // the pages are gone
    FailurePages* pages = question->Pages;
    if (question->Load != pages->loadNumber_) return;  // another load has begun since
    const bool empty = !bytes || size == 0 || (size == 1 && bytes[0] == 0);
    if (empty) pages->navigation_.ShowFailure(question->Uri, StatusReason(question->Status));
}

bool FailurePages::LoadFailed(const std::string& failed, GError* error) {
    errorPageUri_.clear();
    // A load cut short is no failure to tell: stopped by a person, replaced by
    // another load, or cut beneath the engine by a changing network (the
    // door tries that one again).
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
        g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        if (!std::exchange(timedOut_, false)) return true;
        if (picture_ && IsImagePageUri(failed)) {
            const std::string image = webkit_web_resource_get_uri(picture_);
            navigation_.ShowFailure(failed, SilenceReason(true), image, image);
            return true;
        }
        navigation_.ShowFailure(failed, SilenceReason());
        return true;
    }
    // The engine follows a redirect only to another web address, and says
    // so in words of its own, some misleading ("restricted network port").
    if (const std::string scheme = RedirectScheme(startedUri_, failed, error); !scheme.empty()) {
        navigation_.ShowFailure(failed, "The server sent this page on to " +
                                            std::string(scheme == "ftp" ? "an " : "a ") + scheme +
                                            ": address, which Nimbrel does not follow.");
        return true;
    }
    // A download takes the response away from the page: nothing failed.
    if (g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
        g_error_matches(error, WEBKIT_MEDIA_ERROR, WEBKIT_MEDIA_ERROR_WILL_HANDLE_LOAD))
        return true;
    // WebKit 2.50 shows an empty page for a port web pages may not use
    // (ShowIfPortRefused); 2.54 refuses the load, which names the port.
    // A redirect to a file ends the page's process on 2.50 (ProcessTerminated
    // says so); 2.54 refuses it, and one to a port web pages may not use, as
    // if the page's own port were refused.
    const int port = WebPort(failed);
    if (g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT) && port >= 0) {
        if (IsBadPort(port)) {
            navigation_.ShowFailure(failed, PortReason(failed));
            return true;
        }
        if (failed == startedUri_) {
            navigation_.ShowFailure(failed, texts::RedirectedToFileOrBadPort);
            return true;
        }
    }
    if (error && error->domain == WEBKIT_POLICY_ERROR) {
        navigation_.ShowFailure(failed, std::string("This address cannot be shown here: ") + error->message + ".");
        return true;
    }
    navigation_.ShowFailure(failed, NetworkReason(error));
    return true;
}

bool FailurePages::LoadFailedWithTlsErrors(const std::string& uri, GTlsCertificateFlags errors) {
    navigation_.ShowFailure(uri, TlsReason(errors));
    return true;
}

// An error status for the page itself comes with the server's own page: it
// may say where the product has gone, and it is shown, never saved as a
// file. An answer with nothing the view can show is refused, and ours says
// what happened in plain words and keeps the address for the next try.
bool FailurePages::DecidePolicy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return false;
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return false;
    WebKitURIResponse* answer = webkit_response_policy_decision_get_response(response);
    const guint status = webkit_uri_response_get_status_code(answer);
    const guint64 length = webkit_uri_response_get_content_length(answer);
    const guint64 megabytes = length / (1024 * 1024);
    const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
    std::string reason;
    if (status >= 400) {
        // The server's own page for the error is shown when it sent one the
        // view can show: it may say where the product went.
        SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(answer);
        const bool noBody = headers && soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH &&
                            soup_message_headers_get_content_length(headers) == 0;
        if (!noBody && megabytes <= static_cast<guint64>(LargestPageMegabytes) &&
            webkit_response_policy_decision_is_mime_type_supported(response)) {
            errorPageUri_ = uri ? uri : "";
            errorPageStatus_ = status;
            webkit_policy_decision_use(decision);
            return true;
        }
        reason = StatusReason(status);
    } else if (megabytes > static_cast<guint64>(LargestPageMegabytes) && ShownInTheView(response)) {
        reason = "The page is too large to show: the server sends " + std::to_string(megabytes) +
                 " MB, and Nimbrel shows pages of up to " + std::to_string(LargestPageMegabytes) + " MB.";
    } else {
        return false;
    }
    navigation_.Refuse(uri ? uri : "", std::move(reason));
    webkit_policy_decision_ignore(decision);
    return true;
}

void FailurePages::ProcessTerminated(WebKitWebProcessTerminationReason reason) {
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;  // ended on purpose; what follows is already asked for
    const char* uri = webkit_web_view_get_uri(view_);
    if (!uri) return;
    // The engine ends a web process that is sent on to a local file at
    // once, without a word; that is all a page that ends while it loads
    // can be told from.
    const bool loading = !waitingUri_.empty() && !navigation_.OwnPageComing();
    navigation_.ShowFailure(uri, reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? texts::PageOutOfMemory
                                 : loading                                         ? texts::PageEndedWhileLoading
                                                                                   : texts::PageEnded);
}

void FailurePages::ResourceLoadStarted(WebKitWebResource* resource) {
    const char* current = webkit_web_view_get_uri(view_);
    const char* uri = webkit_web_resource_get_uri(resource);
    if (picture_ || !current || !IsImagePageUri(current) || !uri || !IsWebAddress(uri) ||
        navigation_.OwnPageComing() || navigation_.ShowsOwnPage())
        return;
    picture_ = WEBKIT_WEB_RESOURCE(g_object_ref(resource));
    g_signal_connect(picture_, "failed", G_CALLBACK(OnPictureFailed), this);
    g_signal_connect(picture_, "finished", G_CALLBACK(OnPictureFinished), this);
}

void FailurePages::ForgetPicture() {
    if (picture_) {
        g_signal_handlers_disconnect_by_data(picture_, this);
        g_clear_object(&picture_);
    }
    pictureReason_.reset();
    failedPicture_.clear();
}

// The engine's failure is the reason: a refused connection, a name not
// found, no answer. A picture that came and still failed is not an image.
void FailurePages::OnPictureFailed(WebKitWebResource*, GError* error, gpointer self) {
    auto* pages = static_cast<FailurePages*>(self);
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
        g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
        pages->pictureReason_ = pages->timedOut_ ? SilenceReason(true) : std::string();
    else
        pages->pictureReason_ = NetworkReason(error, "picture");
    if (!pages->failedPicture_.empty()) pages->ShowPictureFailure();
}

void FailurePages::OnPictureFinished(WebKitWebResource* resource, gpointer self) {
    auto* pages = static_cast<FailurePages*>(self);
    if (pages->pictureReason_) return;  // it failed, and said why
    WebKitURIResponse* answer = webkit_web_resource_get_response(resource);
    const guint status = answer ? webkit_uri_response_get_status_code(answer) : 0;
    pages->pictureReason_ = status >= 400 ? StatusReason(status, "picture") : texts::NotAPicture;
    if (!pages->failedPicture_.empty()) pages->ShowPictureFailure();
}

void FailurePages::ShowPictureFailure() {
    const std::string image = std::exchange(failedPicture_, {});
    const char* current = webkit_web_view_get_uri(view_);
    if (!current || !IsImagePageUri(current)) return;
    const std::string reason = OfflineFor(image)                         ? std::string(texts::NoPictureOffline)
                               : pictureReason_ && !pictureReason_->empty() ? *pictureReason_
                                                                           : std::string(texts::NoPicture);
    navigation_.ShowFailure(current, reason, image, image);
}

// The page says it has no picture to show; the engine's word on why may
// still be on its way.
void FailurePages::OnImageFailed(WebKitUserContentManager*, JSCValue* source, gpointer self) {
    auto* pages = static_cast<FailurePages*>(self);
    const char* current = webkit_web_view_get_uri(pages->view_);
    if (!current || !IsImagePageUri(current) || !jsc_value_is_string(source)) return;
    if (pages->navigation_.OwnPageComing() || pages->navigation_.ShowsOwnPage()) return;
    g_autofree char* image = jsc_value_to_string(source);
    pages->failedPicture_ = image;
    pages->failedPictureSeconds_ = 0;
    if (pages->pictureReason_ || OfflineFor(image)) pages->ShowPictureFailure();
}

}  // namespace nimbrel
