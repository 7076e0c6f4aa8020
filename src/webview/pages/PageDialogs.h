#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <string>

#include "PageGuard.h"

namespace nimbrel {

// A page's own alert, confirm and prompt come in a small box of ours over the
// window, titled with the page's host. While it is open the page waits on it
// and is not hung. The box goes with the page that opened it: a command of
// the person, a new document or an ended process closes it, answered
// Cancel. On a monitor nobody attends a page may not pile boxes up: after
// `BoxesInARow` boxes that follow one another closely, later ones are
// answered Cancel at once, unseen, until the person next commands something
// or the page has kept quiet for `QuietSeconds`. "Leave this page?" is
// always answered yes, unseen: leaving is what the person asked for.
class PageDialogs final : public PageGuard {
public:
    explicit PageDialogs(WebKitWebView* view);
    ~PageDialogs() override;
    PageDialogs(const PageDialogs&) = delete;
    PageDialogs& operator=(const PageDialogs&) = delete;

    // Whether the page now waits on a box of its own.
    bool Open() const { return dialog_ != nullptr; }

    void BeforeCommand() override;
    void Tick() override;
    void LoadChanged(WebKitLoadEvent event) override;
    void ProcessTerminated(WebKitWebProcessTerminationReason reason) override;
    bool ScriptDialog(WebKitScriptDialog* dialog) override;

    static constexpr int BoxesInARow = 3;
    static constexpr int QuietSeconds = 30;  // a box this long after the last one starts a new row

private:
    void Close(bool accepted);
    static void OnResponse(GtkDialog* box, int response, gpointer self);

    WebKitWebView* view_;
    WebKitScriptDialog* dialog_ = nullptr;  // our reference, while its box is open
    GtkWindow* box_ = nullptr;
    GtkEntry* entry_ = nullptr;             // a prompt's answer
    int inARow_ = 0;
    gint64 lastBoxAt_ = 0;
    bool leaving_ = false;  // a command was given: the page's further boxes only keep it from going
    gint64 leftAt_ = 0;
};

}  // namespace nimbrel
