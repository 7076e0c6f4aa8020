#pragma once

#include <webkit/webkit.h>

#include <string>

#include "Navigation.h"
#include "PageDialogs.h"
#include "PageGuard.h"

namespace nimbrel {

// A page whose script never yields keeps its web process from answering, and
// every later request to that process waits for good. The watch asks the
// page a trivial question every few seconds while a person is at the window
// (within a minute of their last key, click, scroll, touch or choice), and at
// once when a person chooses something, and listens to the engine's own verdict
// (`is-web-process-responsive`); a page that does not answer for a few
// seconds has its process ended and is loaded again in a fresh one. A
// page that hangs again after that gives way to our own page, and the next
// idle refresh tries it again. A person's choice made while the page hangs
// is carried out in a fresh process at once. Left alone, a window asks
// nothing: each question wakes the page's process, and a page that hangs
// while nobody watches is replaced by the next idle refresh, which ends its
// process.
class HungPages final : public PageGuard {
public:
    HungPages(WebKitWebView* view, Navigation& navigation, const PageDialogs& dialogs);
    ~HungPages() override;
    HungPages(const HungPages&) = delete;
    HungPages& operator=(const HungPages&) = delete;

    // Before any command reaches the view: a process known to hang is ended
    // first, so that the command runs in a fresh one.
    void BeforeCommand() override;
    // A person chose `uri`; should the process turn out to hang before the
    // new page starts, the choice is carried out in a fresh one.
    void PersonChose(const std::string& uri) override;
    // A key, click, scroll or touch in the page: the questions go on for
    // a while.
    void PersonUsedView(Hand hand) override;
    void LoadChanged(WebKitLoadEvent event) override;
    void ResponsivenessChanged(bool responsive) override;
    // One second: see whether the last question is still unanswered, or ask
    // again when it is time.
    void Tick() override;

    bool KnownToHang() const;

    static constexpr int HangSeconds = 5;       // unanswered this long is hung
    static constexpr int ChoiceHangSeconds = 2;  // ... or this long while a person's choice waits
    // Each question wakes the page's process: once a second it doubled what
    // a window standing idle costs.
    static constexpr int AskEverySeconds = 5;
    static constexpr int RecoveredSeconds = 60;  // this long after its fresh try, a page is well again
    static constexpr int WatchedSeconds = 60;    // this long after a person's last act, the page is asked

private:
    // A person has acted in the window within WatchedSeconds.
    bool Watched() const;
    void Recover();
    double UnansweredSeconds() const;
    void Ask();
    static void OnAnswer(GObject* view, GAsyncResult* result, gpointer self);

    struct Question {
        HungPages* Watch;
        unsigned Number;
    };

    WebKitWebView* view_;
    Navigation& navigation_;
    const PageDialogs& dialogs_;
    GCancellable* cancel_;
    unsigned question_ = 0;        // the question now out, by number
    bool asking_ = false;
    int secondsSinceAsked_ = 0;
    gint64 askedAt_ = 0;
    gint64 actedAt_ = 0;           // a person's last act in the window; 0 for none yet
    std::string chosenUri_;        // a person's choice that has not started yet
    std::string triedAgainUri_;    // the page that has already had its fresh try
    gint64 triedAgainAt_ = 0;
};

}  // namespace nimbrel
