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

std::string TitleFor(const char* uri) {
    g_autoptr(GUri) parsed = uri ? g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr) : nullptr;
    const char* host = parsed ? g_uri_get_host(parsed) : nullptr;
    return host && *host ? std::string(texts::PageMessageFrom) + host : std::string(texts::PageMessageFromPage);
}

}  // namespace

PageDialogs::PageDialogs(WebKitWebView* view) : view_(view) {}

PageDialogs::~PageDialogs() { Close(false); }

void PageDialogs::BeforeCommand() {
    Close(false);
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

void PageDialogs::LoadChanged(WebKitLoadEvent event) {
    if (event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_COMMITTED) Close(false);
    if (event == WEBKIT_LOAD_COMMITTED) leaving_ = false;
}

void PageDialogs::ProcessTerminated(WebKitWebProcessTerminationReason) {
    Close(false);
    leaving_ = false;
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
    // Not modal: the menus stay free, and any choice there closes the box.
    // GtkAlertDialog (GTK 4.10) has no entry for a prompt, and 4.8 lacks it.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkWidget* box = gtk_message_dialog_new(GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr, GtkDialogFlags(0),
                                            GTK_MESSAGE_OTHER, asks ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s",
                                            message.c_str());
    gtk_window_set_title(GTK_WINDOW(box), TitleFor(webkit_web_view_get_uri(view_)).c_str());
    if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
        entry_ = GTK_ENTRY(gtk_entry_new());
        const char* proposed = webkit_script_dialog_prompt_get_default_text(dialog);
        gtk_editable_set_text(GTK_EDITABLE(entry_), proposed ? proposed : "");
        gtk_entry_set_activates_default(entry_, TRUE);
        gtk_box_append(GTK_BOX(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(box))), GTK_WIDGET(entry_));
    }
    gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
    G_GNUC_END_IGNORE_DEPRECATIONS
    dialog_ = webkit_script_dialog_ref(dialog);
    box_ = GTK_WINDOW(box);
    g_signal_connect(box, "response", G_CALLBACK(OnResponse), this);
    gtk_window_present(box_);
    return true;
}

void PageDialogs::OnResponse(GtkDialog*, int response, gpointer self) {
    static_cast<PageDialogs*>(self)->Close(response == GTK_RESPONSE_OK);
}

void PageDialogs::Close(bool accepted) {
    if (!dialog_) return;
    WebKitScriptDialog* dialog = std::exchange(dialog_, nullptr);
    GtkWindow* box = std::exchange(box_, nullptr);
    GtkEntry* entry = std::exchange(entry_, nullptr);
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
