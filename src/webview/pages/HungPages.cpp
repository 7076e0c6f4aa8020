#include "HungPages.h"

#include <memory>
#include <utility>

#include "Texts.h"

namespace nimbrel {

HungPages::HungPages(WebKitWebView* view, Navigation& navigation, const PageDialogs& dialogs)
    : view_(view), navigation_(navigation), dialogs_(dialogs), cancel_(g_cancellable_new()) {}

HungPages::~HungPages() {
    g_cancellable_cancel(cancel_);
    g_object_unref(cancel_);
}

bool HungPages::KnownToHang() const {
    if (dialogs_.Open()) return false;
    return !webkit_web_view_get_is_web_process_responsive(view_) || (asking_ && UnansweredSeconds() >= ChoiceHangSeconds);
}

// By the clock, not by ticks: the answer needs time on the event loop, and
// ticks that come in a burst give it none.
double HungPages::UnansweredSeconds() const {
    return asking_ ? static_cast<double>(g_get_monotonic_time() - askedAt_) / G_USEC_PER_SEC : 0;
}

bool HungPages::Watched() const {
    return actedAt_ && g_get_monotonic_time() - actedAt_ < WatchedSeconds * G_USEC_PER_SEC;
}

void HungPages::BeforeCommand() {
    if (!KnownToHang()) return;
    navigation_.EndPageProcess();
    asking_ = false;
}

void HungPages::PersonChose(const std::string& uri) {
    chosenUri_ = uri;
    triedAgainUri_.clear();
    // The start entry is chosen before any page is there to ask, and a
    // question then would only start the page's process ahead of its load.
    if (!webkit_web_view_get_uri(view_)) return;
    PersonUsedView(Hand::Press);
    // Whether the page can take the choice is known within seconds.
    if (!asking_ && !dialogs_.Open()) Ask();
}

// Pointer motion does not count: the window maps under the pointer.
void HungPages::PersonUsedView(Hand hand) {
    if (hand == Hand::Pointer) return;
    const bool watched = Watched();
    actedAt_ = g_get_monotonic_time();
    // Back at a window left alone: whether its page still answers is the
    // first thing the next command needs to know.
    if (!watched && !asking_ && webkit_web_view_get_uri(view_)) Ask();
}

void HungPages::LoadChanged(WebKitLoadEvent event) {
    if (event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_COMMITTED) chosenUri_.clear();
    // A new document may live in another process; a question the old one
    // was asked says nothing about it.
    if (event == WEBKIT_LOAD_COMMITTED) {
        asking_ = false;
        ++question_;
    }
}

void HungPages::Tick() {
    if (dialogs_.Open()) {
        // A question out before the box opened waits on the box too: it no
        // longer counts, and the next comes when the box has closed.
        if (asking_) ++question_;
        asking_ = false;
        secondsSinceAsked_ = 0;
        return;
    }
    if (asking_) {
        if (UnansweredSeconds() >= (chosenUri_.empty() ? HangSeconds : ChoiceHangSeconds)) Recover();
        return;
    }
    if (!triedAgainUri_.empty() && g_get_monotonic_time() - triedAgainAt_ >= RecoveredSeconds * G_USEC_PER_SEC)
        triedAgainUri_.clear();
    if (++secondsSinceAsked_ >= AskEverySeconds && Watched()) Ask();
}

void HungPages::Ask() {
    asking_ = true;
    secondsSinceAsked_ = 0;
    askedAt_ = g_get_monotonic_time();
    // A literal: nothing the page defines can change the answer.
    webkit_web_view_evaluate_javascript(view_, "0", -1, nullptr, nullptr, cancel_, OnAnswer,
                                        new Question{this, ++question_});
}

void HungPages::OnAnswer(GObject* view, GAsyncResult* result, gpointer data) {
    const std::unique_ptr<Question> question(static_cast<Question*>(data));
    g_autoptr(GError) error = nullptr;
    g_autoptr(JSCValue) value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;  // the watch is gone
    // Any answer, an error included, comes from a process that is not stuck;
    // only the newest question counts.
    HungPages* watch = question->Watch;
    if (question->Number != watch->question_) return;
    watch->asking_ = false;
}

void HungPages::ResponsivenessChanged(bool responsive) {
    if (!responsive && !dialogs_.Open()) Recover();
}

void HungPages::Recover() {
    const char* current = webkit_web_view_get_uri(view_);
    const std::string uri = current ? current : "";
    const std::string chosen = std::exchange(chosenUri_, {});
    navigation_.EndPageProcess();
    asking_ = false;
    if (!chosen.empty()) {
        navigation_.Load(chosen);
    } else if (uri.empty()) {
        return;
    } else if (triedAgainUri_ == uri) {
        navigation_.ShowFailure(uri, texts::PageStopped);
    } else {
        triedAgainUri_ = uri;
        triedAgainAt_ = g_get_monotonic_time();
        navigation_.Reload();
    }
}

}  // namespace nimbrel
