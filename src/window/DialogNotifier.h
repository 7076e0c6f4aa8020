#pragma once

#include <gtk/gtk.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "Notifier.h"

namespace nimbrel {

// The program's message boxes: OK only, titled with the application title,
// one at a time. Each is shown on top with the keyboard focus, and the next
// waits until it is closed. A box is modal to its parent, the window; before
// the window is shown, a box stands on its own.
class DialogNotifier final : public Notifier {
public:
    DialogNotifier() = default;
    ~DialogNotifier() override;
    DialogNotifier(const DialogNotifier&) = delete;
    DialogNotifier& operator=(const DialogNotifier&) = delete;

    void SetParent(GtkWindow* parent) { parent_ = parent; }
    // Once the last box is closed the keyboard goes to `widget` in the
    // parent (the page), not back to whatever had it before (a menu's caption).
    void ReturnFocusTo(GtkWidget* widget) { focusAfter_ = widget; }
    void ShowMessage(const std::string& text) override;
    // Runs `next` once every box asked for so far has been closed; at once
    // when none is open.
    void AfterMessages(std::function<void()> next);

private:
    void ShowNext();
    static void NameWithoutMnemonic(GtkWidget* button);
    static void OnResponse(GtkDialog* dialog, int response, gpointer self);

    GtkWindow* parent_ = nullptr;
    GtkWidget* focusAfter_ = nullptr;
    GtkWindow* open_ = nullptr;  // the box on screen; cleared if GTK destroys it
    std::deque<std::string> pending_;
    std::vector<std::function<void()>> afterwards_;
};

}  // namespace nimbrel
