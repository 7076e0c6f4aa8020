#include "FailurePages.h"

#include <libsoup/soup.h>

#include <fstream>
#include <sstream>
#include <utility>

#include "Texts.h"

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

std::string Escaped(const std::string& text) {
    g_autofree char* valid = g_utf8_make_valid(text.c_str(), static_cast<gssize>(text.size()));
    g_autofree char* escaped = g_markup_escape_text(valid, -1);
    return escaped;
}

bool IsImagePage(const std::string& uri) {
    return uri.starts_with("file:") && uri.ends_with(std::string("/") + std::string(texts::ImagePageFile));
}

// A document without a title is known by its address, a local file by its path.
std::string TitleFor(const std::string& uri) {
    if (uri.starts_with("file:")) {
        g_autofree char* path = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
        if (path) return path;
    }
    return uri;
}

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

std::string StatusReason(guint status) {
    const std::string answer = "The server answered " + std::to_string(status) + " " + soup_status_get_phrase(status);
    if (status == SOUP_STATUS_NOT_FOUND || status == SOUP_STATUS_GONE)
        return answer + ": it has no page at this address (any more).";
    if (status >= 500) return answer + ": the server has a problem of its own.";
    return answer + ": it will not give out this page.";
}

std::string NetworkReason(const GError* error) {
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
    return std::string("The page could not be loaded: ") + (error ? error->message : texts::NoReasonGiven) + ".";
}

std::string ReadStyle(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    std::string style = text.str();
    // Inside <style> the only way out is "</"; a stylesheet needs none.
    for (auto at = style.find("</"); at != std::string::npos; at = style.find("</", at)) style.replace(at, 2, "<\\/");
    return style;
}

}  // namespace

FailurePages::FailurePages(WebKitWebView* view, const IdleWatchdog& watchdog, std::filesystem::path localPages)
    : view_(view), watchdog_(watchdog), localPages_(std::move(localPages)),
      content_(WEBKIT_USER_CONTENT_MANAGER(g_object_ref(webkit_web_view_get_user_content_manager(view)))) {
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
    g_signal_handlers_disconnect_by_data(content_, this);
    g_object_unref(content_);
}

void FailurePages::Navigating(const std::string& uri) {
    productCaption_ = std::exchange(nextCaption_, {});
    productUri_ = uri;
    expectProductLoad_ = true;
    ownLoadPending_ = false;
}

void FailurePages::LoadChanged(WebKitLoadEvent event) {
    ownPageEvent_ = IsOwnPageEvent(event);
}

bool FailurePages::IsOwnPageEvent(WebKitLoadEvent event) {
    const char* current = webkit_web_view_get_uri(view_);
    const std::string uri = current ? current : "";
    switch (event) {
    case WEBKIT_LOAD_STARTED:
        ownPageLoading_ = std::exchange(ownLoadPending_, false);
        if (ownPageLoading_) return true;
        productLoad_ = expectProductLoad_ || uri == productUri_;
        expectProductLoad_ = false;
        waitingUri_ = uri;
        waitingSeconds_ = 0;
        return false;
    case WEBKIT_LOAD_REDIRECTED:
        if (!ownPageLoading_) waitingUri_ = uri;
        return ownPageLoading_;
    case WEBKIT_LOAD_COMMITTED:
        if (!ownPageLoading_) waitingUri_.clear();
        return ownPageLoading_;
    case WEBKIT_LOAD_FINISHED:
        waitingUri_.clear();
        return std::exchange(ownPageLoading_, false);
    }
    return false;
}

void FailurePages::Tick() {
    if (waitingUri_.empty() || ++waitingSeconds_ < AnswerSeconds) return;
    timedOutUri_ = std::exchange(waitingUri_, {});
    webkit_web_view_stop_loading(view_);  // the load then fails as stopped, and our page follows
}

std::string FailurePages::CaptionFor(const std::string& uri) const {
    return (productLoad_ || uri == productUri_) ? productCaption_ : std::string();
}

void FailurePages::ShowStopped(const std::string& uri) {
    Show(uri, texts::PageStopped);
}

void FailurePages::Show(const std::string& failed, const std::string& reason, const std::string& address,
                        const std::string& title) {
    const std::string caption = CaptionFor(failed);
    const std::string shownAddress = address.empty() ? failed : address;
    // A product that failed at the end of a redirect is tried again from its
    // own address.
    const std::string uri = productLoad_ && !productUri_.empty() ? productUri_ : failed;
    const std::string documentTitle = title.empty() ? TitleFor(uri) : title;

    // The next automatic try is the idle refresh: 150 s on the local warnings
    // page, 300 s anywhere else, counted from the last download's start.
    const bool warnings = documentTitle == (localPages_ / texts::WarningsPageFile).string();
    const int due = warnings && watchdog_.IdleSeconds < IdleWatchdog::WarningsRefreshSeconds
                        ? IdleWatchdog::WarningsRefreshSeconds
                        : IdleWatchdog::RefreshSeconds;
    const int seconds = std::max(1, due - watchdog_.IdleSeconds);
    g_autoptr(GDateTime) now = g_date_time_new_now_local();
    g_autoptr(GDateTime) next = g_date_time_add_seconds(now, seconds);
    g_autofree char* clock = g_date_time_format(next, "%H:%M");
    const int minutes = (seconds + 59) / 60;
    const std::string when = std::string("Nimbrel tries again by itself at ") + clock + ", in " +
                             (seconds < 60 ? "less than a minute"
                                           : (minutes == 1 ? std::string("a minute")
                                                           : "about " + std::to_string(minutes) + " minutes")) +
                             ". ReLoad in the Browser menu tries at once.";

    const std::string heading = caption.empty() ? "This page cannot be shown" : caption + " cannot be shown";
    const std::string page =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">\n"
        "<title>" + Escaped(documentTitle) + "</title>\n"
        "<style>\n" + ReadStyle(localPages_ / "LocalPages.css") + "</style>\n</head>\n<body>\n"
        "<h1>" + Escaped(heading) + "</h1>\n"
        "<p class=\"d\" id=\"address\">" + Escaped(shownAddress) + "</p>\n"
        "<p id=\"reason\">" + Escaped(reason) + "</p>\n"
        "<p id=\"next\">" + Escaped(when) + "</p>\n"
        "</body>\n</html>\n";
    ownLoadPending_ = true;
    waitingUri_.clear();
    webkit_web_view_load_alternate_html(view_, page.c_str(), uri.c_str(), nullptr);
}

bool FailurePages::LoadFailed(const std::string& failed, GError* error) {
    if (!refusedUri_.empty() && failed == refusedUri_) {
        refusedUri_.clear();
        Show(failed, StatusReason(refusedStatus_));
        return true;
    }
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) {
        if (failed != timedOutUri_) return true;  // stopped by a person, or replaced by another load
        timedOutUri_.clear();
        Show(failed, "The server did not answer within " + std::to_string(AnswerSeconds) + " seconds.");
        return true;
    }
    // A download takes the response away from the page: nothing failed.
    if (g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
        g_error_matches(error, WEBKIT_MEDIA_ERROR, WEBKIT_MEDIA_ERROR_WILL_HANDLE_LOAD))
        return true;
    if (error && error->domain == WEBKIT_POLICY_ERROR) {
        Show(failed, std::string("This address cannot be shown here: ") + error->message + ".");
        return true;
    }
    Show(failed, NetworkReason(error));
    return true;
}

bool FailurePages::LoadFailedWithTlsErrors(const std::string& uri, GTlsCertificateFlags errors) {
    Show(uri, TlsReason(errors));
    return true;
}

// An error status for the page itself is the server's own page of excuses;
// ours says the same in plain words and keeps the address for the next try.
bool FailurePages::DecidePolicy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return false;
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return false;
    WebKitURIResponse* answer = webkit_response_policy_decision_get_response(response);
    const guint status = webkit_uri_response_get_status_code(answer);
    if (status < 400) return false;
    const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
    refusedUri_ = uri ? uri : "";
    refusedStatus_ = status;
    webkit_policy_decision_ignore(decision);
    return true;
}

void FailurePages::ProcessTerminated(WebKitWebProcessTerminationReason reason) {
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;  // ended on purpose; what follows is already asked for
    const char* uri = webkit_web_view_get_uri(view_);
    if (!uri) return;
    Show(uri, reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? texts::PageOutOfMemory : texts::PageEnded);
}

void FailurePages::OnImageFailed(WebKitUserContentManager*, JSCValue* source, gpointer self) {
    auto* pages = static_cast<FailurePages*>(self);
    const char* current = webkit_web_view_get_uri(pages->view_);
    if (!current || !IsImagePage(current) || !jsc_value_is_string(source)) return;
    g_autofree char* image = jsc_value_to_string(source);
    pages->Show(current, texts::NoPicture, image, image);
}

}  // namespace nimbrel
