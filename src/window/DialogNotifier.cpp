#include "DialogNotifier.h"

#include "Texts.h"

namespace nimbrel {

DialogNotifier::~DialogNotifier() {
    if (!open_) return;
    g_signal_handlers_disconnect_by_data(open_, this);
    g_object_remove_weak_pointer(G_OBJECT(open_), reinterpret_cast<gpointer*>(&open_));
    gtk_window_destroy(open_);
}

void DialogNotifier::ShowMessage(const std::string& text) {
    pending_.push_back(text);
    ShowNext();
}

void DialogNotifier::AfterMessages(std::function<void()> next) {
    afterwards_.push_back(std::move(next));
    ShowNext();
}

void DialogNotifier::ShowNext() {
    if (open_) return;
    if (pending_.empty()) {
        // What runs now may ask for boxes of its own.
        auto waiting = std::move(afterwards_);
        afterwards_.clear();
        for (auto& next : waiting) next();
        return;
    }
    const std::string text = std::move(pending_.front());
    pending_.pop_front();
    // Texts may quote a settings file, which need not be UTF-8.
    g_autofree char* valid = g_utf8_make_valid(text.c_str(), static_cast<gssize>(text.size()));
    // GtkAlertDialog (GTK 4.10) is not in 4.8, and the tests read and answer this box.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkWidget* dialog = gtk_message_dialog_new(parent_, parent_ ? GTK_DIALOG_MODAL : GtkDialogFlags(0),
                                               GTK_MESSAGE_OTHER, GTK_BUTTONS_OK, "%s", valid);
    G_GNUC_END_IGNORE_DEPRECATIONS
    open_ = GTK_WINDOW(dialog);
    g_object_add_weak_pointer(G_OBJECT(open_), reinterpret_cast<gpointer*>(&open_));
    gtk_window_set_title(open_, std::string(texts::ApplicationTitle).c_str());
    // A box of its own has no window to stand over, so it is modal by itself.
    if (!parent_) gtk_window_set_modal(open_, TRUE);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS  // the message box of GTK 4.8 (above)
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    GtkWidget* ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    G_GNUC_END_IGNORE_DEPRECATIONS
    NameWithoutMnemonic(ok);
    g_signal_connect(dialog, "response", G_CALLBACK(OnResponse), this);
    gtk_window_present(open_);
}

// GTK reads a button by its label's text, mnemonic mark and all, and then
// by its label widget as well: "_OK OK". The words alone, once, are its name.
void DialogNotifier::NameWithoutMnemonic(GtkWidget* button) {
    if (!GTK_IS_BUTTON(button)) return;
    const char* label = gtk_button_get_label(GTK_BUTTON(button));
    if (!label) return;
    std::string name;
    for (const char* c = label; *c; ++c) {
        if (*c == '_' && gtk_button_get_use_underline(GTK_BUTTON(button))) {
            if (c[1] != '_') continue;
            ++c;
        }
        name += *c;
    }
    gtk_accessible_reset_relation(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_RELATION_LABELLED_BY);
    gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, name.c_str(), -1);
}

void DialogNotifier::OnResponse(GtkDialog* dialog, int, gpointer self) {
    auto* notifier = static_cast<DialogNotifier*>(self);
    g_signal_handlers_disconnect_by_data(dialog, notifier);
    g_object_remove_weak_pointer(G_OBJECT(dialog), reinterpret_cast<gpointer*>(&notifier->open_));
    notifier->open_ = nullptr;
    gtk_window_destroy(GTK_WINDOW(dialog));
    if (notifier->pending_.empty() && notifier->focusAfter_) gtk_widget_grab_focus(notifier->focusAfter_);
    notifier->ShowNext();
}

}  // namespace nimbrel
