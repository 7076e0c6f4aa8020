#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <functional>
#include <string>

#include "PageGuard.h"

namespace nimbrel {

// A page's own alert, confirm and prompt come in a small box of ours over the
// window, saying which host asks. While it is open the page waits on it and
// is not hung. The box is the page's, not the window's: never modal, so the
// menus, the keys and the close button stay the person's, and shown only
// while the window is active, so that it never takes the keyboard from
// another program (Return typed there would answer it): a box asked for
// meanwhile waits, the window marked, until the person comes to it. The box goes with
// the page that opened it: a command of the person, a new document or an
// ended process closes it, answered Cancel. On a monitor nobody attends a
// page may not pile boxes up: after `BoxesInARow` boxes that follow one
// another closely, later ones are answered Cancel at once, unseen, until the
// person next commands something or the page has kept quiet for
// `QuietSeconds`. "Leave this page?" is always answered yes, unseen: leaving
// is what the person asked for. A page's window.print() gets the print
// dialog only just after a key or a button of the person's in the page (its
// own Print button), once per press; the dialog goes with the page too.
class PageDialogs final : public PageGuard {
public:
    // `showPrint` shows the print dialog for an operation and gives it, or
    // nothing when one is open already.
    using ShowPrint = std::function<GtkWindow*(WebKitPrintOperation* operation)>;
    // `waiting(true)` when a box waits for the person to come to the window
    // (the window asks for attention), `waiting(false)` when it no longer does.
    using Waiting = std::function<void(bool waiting)>;

    PageDialogs(WebKitWebView* view, ShowPrint showPrint, Waiting waiting);
    ~PageDialogs() override;
    PageDialogs(const PageDialogs&) = delete;
    PageDialogs& operator=(const PageDialogs&) = delete;

    // Whether the page now waits on a box of its own.
    bool Open() const { return dialog_ != nullptr; }

    void BeforeCommand() override;
    void Tick() override;
    void PersonUsedView(Hand hand) override;
    void LoadChanged(WebKitLoadEvent event) override;
    void ProcessTerminated(WebKitWebProcessTerminationReason reason) override;
    bool ScriptDialog(WebKitScriptDialog* dialog) override;
    bool Print(WebKitPrintOperation* operation) override;

    static constexpr int BoxesInARow = 3;
    static constexpr int QuietSeconds = 30;  // a box this long after the last one starts a new row
    static constexpr int PrintAfterPressSeconds = 3;  // a page's Print button prints this soon after the press

private:
    void Close(bool accepted);
    void ClosePrint();
    // Shows the box now if the window is active, or once it is.
    void ShowWhenActive();
    static void OnResponse(GtkDialog* box, int response, gpointer self);
    static void OnWindowActive(GObject* window, GParamSpec* property, gpointer self);

    WebKitWebView* view_;
    ShowPrint showPrint_;
    Waiting waiting_;
    WebKitScriptDialog* dialog_ = nullptr;  // our reference, while its box is open
    GtkWindow* box_ = nullptr;
    GtkEntry* entry_ = nullptr;             // a prompt's answer
    GtkWindow* waitingFor_ = nullptr;       // the window whose activation shows the box
    GtkWindow* print_ = nullptr;            // the print dialog the page asked for; cleared if it goes
    int inARow_ = 0;
    gint64 lastBoxAt_ = 0;
    bool leaving_ = false;  // a command was given: the page's further boxes only keep it from going
    gint64 leftAt_ = 0;
    gint64 pressedAt_ = 0;       // the person's last key or button in the page
    bool pressUnused_ = false;   // and no print dialog came of it yet
};

}  // namespace nimbrel
