#include "PageDialogs.h"

#include <utility>

#include "Texts.h"

namespace nimbrel {
namespace {

// A page may send any length; a box shows a few screenfuls at most.
std::string Shown(const char* message) {
    std::string text = message ? message : "";
    if (text.size() > 2000) text = text.substr(0, 2000) + "\u2026";
    g_autofree char* valid = g_utf8_make_valid(text.c_str(), static_cast<gssize>(text.size()));
    return valid;
}

std::string AskerOf(const char* uri) {
    g_autoptr(GUri) parsed = uri ? g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr) : nullptr;
    const char* host = parsed ? g_uri_get_host(parsed) : nullptr;
    return host && *host ? std::string(texts::PageMessageFrom) + host : std::string(texts::PageMessageFromPage);
}

}  // namespace

PageDialogs::PageDialogs(WebKitWebView* view, ShowPrint showPrint, Waiting waiting)
    : view_(view), showPrint_(std::move(showPrint)), waiting_(std::move(waiting)) {}

PageDialogs::~PageDialogs() {
    Close(false);
    ClosePrint();
}

void PageDialogs::BeforeCommand() {
    Close(false);
    ClosePrint();
    inARow_ = 0;
    leaving_ = true;
    leftAt_ = g_get_monotonic_time();
}

// A command that loads nothing (Stop, Back with nothing before) leaves the
// page where it is, free to ask again.
void PageDialogs::Tick() {
    if (leaving_ && g_get_monotonic_time() - leftAt_ > 2 * G_USEC_PER_SEC && !webkit_web_view_is_loading(view_))
        leaving_ = false;
}

void PageDialogs::PersonUsedView(Hand hand) {
    if (hand != Hand::Press) return;
    pressedAt_ = g_get_monotonic_time();
    pressUnused_ = true;
}

void PageDialogs::LoadChanged(WebKitLoadEvent event) {
    if (event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_COMMITTED) Close(false);
    if (event == WEBKIT_LOAD_COMMITTED) {
        ClosePrint();
        leaving_ = false;
    }
}

void PageDialogs::ProcessTerminated(WebKitWebProcessTerminationReason) {
    Close(false);
    ClosePrint();
    leaving_ = false;
}

// A print that no press of the person's stands behind (a page that prints as
// it loads, or again and again) is passed over: nothing is printed.
bool PageDialogs::Print(WebKitPrintOperation* operation) {
    const bool pressed = g_get_monotonic_time() - pressedAt_ < PrintAfterPressSeconds * G_USEC_PER_SEC;
    if (!pressed || !pressUnused_ || print_ || !showPrint_) return true;
    pressUnused_ = false;
    print_ = showPrint_(operation);
    if (print_) g_object_add_weak_pointer(G_OBJECT(print_), reinterpret_cast<gpointer*>(&print_));
    return true;
}

void PageDialogs::ClosePrint() {
    if (!print_) return;
    GtkWindow* dialog = std::exchange(print_, nullptr);
    g_object_remove_weak_pointer(G_OBJECT(dialog), reinterpret_cast<gpointer*>(&print_));
    gtk_window_destroy(dialog);
}

bool PageDialogs::ScriptDialog(WebKitScriptDialog* dialog) {
    const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
    if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
        webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
        return true;
    }
    const gint64 now = g_get_monotonic_time();
    if (now - lastBoxAt_ > QuietSeconds * G_USEC_PER_SEC) inARow_ = 0;
    lastBoxAt_ = now;
    // Unanswered, a confirm is false and a prompt has no text: Cancel.
    if (leaving_ || Open() || ++inARow_ > BoxesInARow) return true;

    GtkWidget* root = GTK_WIDGET(gtk_widget_get_root(GTK_WIDGET(view_)));
    const bool asks = type != WEBKIT_SCRIPT_DIALOG_ALERT;
    const std::string message = Shown(webkit_script_dialog_get_message(dialog));
    const std::string asker = AskerOf(webkit_web_view_get_uri(view_));
    // Not modal: the menus stay free, and any choice there closes the box.
    // GtkAlertDialog (GTK 4.10) has no entry for a prompt, and 4.8 lacks it.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkWidget* box = gtk_message_dialog_new(GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr, GtkDialogFlags(0),
                                            GTK_MESSAGE_OTHER, asks ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s",
                                            asker.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(box), "%s", message.c_str());
    // The title bar of a small box cuts its title short; who asks is said in
    // full in the box itself, broken anywhere if it must be.
    GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(box));
    if (GtkWidget* first = gtk_widget_get_first_child(area); first && GTK_IS_LABEL(first))
        gtk_label_set_wrap_mode(GTK_LABEL(first), PANGO_WRAP_WORD_CHAR);
    gtk_window_set_title(GTK_WINDOW(box), asker.c_str());
    if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
        entry_ = GTK_ENTRY(gtk_entry_new());
        const char* proposed = webkit_script_dialog_prompt_get_default_text(dialog);
        gtk_editable_set_text(GTK_EDITABLE(entry_), proposed ? proposed : "");
        gtk_entry_set_activates_default(entry_, TRUE);
        gtk_box_append(GTK_BOX(area), GTK_WIDGET(entry_));
    }
    gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
    G_GNUC_END_IGNORE_DEPRECATIONS
    dialog_ = webkit_script_dialog_ref(dialog);
    box_ = GTK_WINDOW(box);
    g_signal_connect(box, "response", G_CALLBACK(OnResponse), this);
    ShowWhenActive();
    return true;
}

void PageDialogs::ShowWhenActive() {
    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(view_));
    if (!GTK_IS_WINDOW(root) || gtk_window_is_active(GTK_WINDOW(root))) {
        gtk_window_present(box_);
        return;
    }
    waitingFor_ = GTK_WINDOW(root);
    g_signal_connect(waitingFor_, "notify::is-active", G_CALLBACK(OnWindowActive), this);
    if (waiting_) waiting_(true);
}

void PageDialogs::OnWindowActive(GObject* window, GParamSpec*, gpointer self) {
    auto* dialogs = static_cast<PageDialogs*>(self);
    if (!gtk_window_is_active(GTK_WINDOW(window))) return;
    g_signal_handlers_disconnect_by_data(window, dialogs);
    dialogs->waitingFor_ = nullptr;
    if (dialogs->waiting_) dialogs->waiting_(false);
    if (dialogs->box_) gtk_window_present(dialogs->box_);
}

// Answered, the keyboard goes back to the page, not to whatever in the
// window had it last (the caption of a menu).
void PageDialogs::OnResponse(GtkDialog*, int response, gpointer self) {
    auto* dialogs = static_cast<PageDialogs*>(self);
    dialogs->Close(response == GTK_RESPONSE_OK);
    gtk_widget_grab_focus(GTK_WIDGET(dialogs->view_));
}

void PageDialogs::Close(bool accepted) {
    if (!dialog_) return;
    WebKitScriptDialog* dialog = std::exchange(dialog_, nullptr);
    GtkWindow* box = std::exchange(box_, nullptr);
    GtkEntry* entry = std::exchange(entry_, nullptr);
    if (GtkWindow* window = std::exchange(waitingFor_, nullptr)) {
        g_signal_handlers_disconnect_by_data(window, this);
        if (waiting_) waiting_(false);
    }
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
        webkit_script_dialog_confirm_set_confirmed(dialog, accepted);
        break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
        if (accepted) webkit_script_dialog_prompt_set_text(dialog, gtk_editable_get_text(GTK_EDITABLE(entry)));
        break;
    default:
        break;
    }
    g_signal_handlers_disconnect_by_data(box, this);
    gtk_window_destroy(box);
    // The page goes on from here, and may open the next box at once.
    webkit_script_dialog_close(dialog);
    webkit_script_dialog_unref(dialog);
}

}  // namespace nimbrel
