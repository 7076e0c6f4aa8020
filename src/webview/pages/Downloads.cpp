#include "Downloads.h"

#include <libsoup/soup.h>

#include <algorithm>

#include "Files.h"
#include "SafeFileName.h"
#include "Texts.h"

namespace nimbrel {

struct Downloads::Saving {
    Downloads* Owner = nullptr;
    WebKitDownload* Download = nullptr;    // our reference
    GtkFileChooserNative* Chooser = nullptr;
    std::string Name;
    bool Chosen = false;  // the person has answered its dialog
    bool Failed = false;

    // Its answer leads back here, so the handler goes before the dialog does.
    void CloseChooser() {
        if (!Chooser) return;
        g_signal_handlers_disconnect_by_data(Chooser, this);
        gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(Chooser));
        g_clear_object(&Chooser);
    }
};

Downloads::Downloads(WebKitWebView* view, WebKitNetworkSession* session, Notifier& messages, Navigation& navigation)
    : view_(view), session_(WEBKIT_NETWORK_SESSION(g_object_ref(session))), messages_(messages),
      navigation_(navigation) {
    g_signal_connect(session_, "download-started", G_CALLBACK(OnDownloadStarted), this);
}

Downloads::~Downloads() {
    g_signal_handlers_disconnect_by_data(session_, this);
    for (auto& saving : savings_) {
        g_signal_handlers_disconnect_by_data(saving->Download, saving.get());
        webkit_download_cancel(saving->Download);
        saving->CloseChooser();
        g_object_unref(saving->Download);
    }
    g_object_unref(session_);
}

void Downloads::PersonActed() { actionUnused_ = true; }

void Downloads::BeforeCommand() { PersonActed(); }

void Downloads::UnattendedRefresh() {
    const char* uri = webkit_web_view_get_uri(view_);
    refreshUri_ = uri ? uri : "";
}

void Downloads::PersonUsedView(Hand hand) {
    if (hand != Hand::Press) return;
    PersonActed();
    pressedAt_ = g_get_monotonic_time();
}

// A download waits for its dialog from its start until the person answers.
bool Downloads::Choosing() const {
    return std::any_of(savings_.begin(), savings_.end(), [](const auto& saving) { return !saving->Chosen; });
}

// Both lists stay short: an entry that never meets its decision or its
// download is forgotten with the rest.
void Downloads::PersonChose(const std::string& uri) {
    if (chosen_.size() >= 32) chosen_.clear();
    chosen_.insert(uri);
}

bool Downloads::ByPerson(const std::string& uri) const {
    for (auto it = decided_.rbegin(); it != decided_.rend(); ++it)
        if (it->first == uri) return it->second;
    return false;
}

void Downloads::Remember(const std::string& uri, bool byPerson) {
    decided_.emplace_back(uri, byPerson);
    if (decided_.size() > 32) decided_.pop_front();
}

bool Downloads::DecidePolicy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        const std::string address = uri ? uri : "";
        // A redirect belongs to the navigation that led to it.
        const bool byPerson = webkit_navigation_action_is_user_gesture(action) ||
                              chosen_.erase(address) > 0 ||
                              (webkit_navigation_action_is_redirect(action) && lastByPerson_);
        lastByPerson_ = byPerson;
        Remember(address, byPerson);
        if (!refreshUri_.empty() && address == refreshUri_)
            reloadUri_ = std::exchange(refreshUri_, {});
        else if (webkit_navigation_action_is_redirect(action) && !reloadUri_.empty())
            reloadUri_ = address;
        else
            reloadUri_.clear();
        return false;
    }

    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    WebKitURIResponse* answer = webkit_response_policy_decision_get_response(response);
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(answer);
    g_autofree char* disposition = nullptr;
    const bool attachment = headers && soup_message_headers_get_content_disposition(headers, &disposition, nullptr) &&
                            g_ascii_strcasecmp(disposition, "attachment") == 0;
    if (!attachment && webkit_response_policy_decision_is_mime_type_supported(response)) return false;

    const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
    const std::string address = uri ? uri : "";
    if (ByPerson(address)) {
        allowed_.insert(address);
        webkit_policy_decision_download(decision);
    } else {
        webkit_policy_decision_ignore(decision);  // nobody asked for a file
        // A refresh nobody watched has nothing to show instead: say why.
        if (address == reloadUri_ && webkit_response_policy_decision_is_main_frame_main_resource(response)) {
            const char* file = nullptr;
            g_autoptr(GHashTable) parameters = nullptr;
            if (headers && soup_message_headers_get_content_disposition(headers, nullptr, &parameters))
                file = static_cast<const char*>(g_hash_table_lookup(parameters, "filename"));
            if (!file) file = webkit_uri_response_get_suggested_filename(answer);
            const std::string name = SafeFileName(file ? file : "");
            navigation_.Refuse(address, "The server now answers this address with a file to save (" + name +
                                        "), not a page. Nimbrel saves files only when a person asks for one.");
        }
    }
    return true;
}

// The context menu's save items are a person's request for that link or picture.
void Downloads::ContextMenu(WebKitContextMenu*, WebKitHitTestResult* hit) {
    if (allowed_.size() >= 32) allowed_.clear();
    for (const char* uri : {webkit_hit_test_result_get_link_uri(hit), webkit_hit_test_result_get_image_uri(hit),
                            webkit_hit_test_result_get_media_uri(hit)})
        if (uri) allowed_.insert(uri);
}

void Downloads::OnDownloadStarted(WebKitNetworkSession*, WebKitDownload* download, gpointer self) {
    auto* downloads = static_cast<Downloads*>(self);
    if (webkit_download_get_web_view(download) != downloads->view_) return;
    const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
    // A link the person clicked may ask for its download itself, with no
    // decision before: it comes right after the click.
    const bool asked = uri && downloads->allowed_.erase(uri) > 0;
    const bool clicked = g_get_monotonic_time() - downloads->pressedAt_ < ClickedDownloadSeconds * G_USEC_PER_SEC;
    if (!(asked || clicked) || !downloads->actionUnused_ || downloads->Choosing()) {
        webkit_download_cancel(download);
        return;
    }
    downloads->actionUnused_ = false;
    auto saving = std::make_unique<Saving>();
    saving->Owner = downloads;
    saving->Download = WEBKIT_DOWNLOAD(g_object_ref(download));
    g_signal_connect(download, "decide-destination", G_CALLBACK(OnDecideDestination), saving.get());
    g_signal_connect(download, "finished", G_CALLBACK(OnFinished), saving.get());
    g_signal_connect(download, "failed", G_CALLBACK(OnFailed), saving.get());
    downloads->savings_.push_back(std::move(saving));
}

gboolean Downloads::OnDecideDestination(WebKitDownload* download, char* suggested, gpointer data) {
    auto* saving = static_cast<Saving*>(data);
    std::string name = suggested ? suggested : "";
    if (name.empty()) {
        g_autoptr(GUri) uri = g_uri_parse(webkit_uri_request_get_uri(webkit_download_get_request(download)),
                                          G_URI_FLAGS_NONE, nullptr);
        if (uri) {
            g_autofree char* path = g_uri_unescape_string(g_uri_get_path(uri), nullptr);
            if (path) name = path;
        }
    }
    saving->Name = SafeFileName(name);

    GtkWidget* root = GTK_WIDGET(gtk_widget_get_root(GTK_WIDGET(saving->Owner->view_)));
    // GTK 4.10 replaces the chooser with GtkFileDialog, which 4.8 lacks and
    // which gives the tests no chooser to read and answer.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    saving->Chooser = gtk_file_chooser_native_new(texts::SaveDialogTitle, GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr,
                                                  GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(saving->Chooser), TRUE);
    g_autoptr(GFile) folder = g_file_new_for_path(DownloadDirectory().c_str());
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(saving->Chooser), folder, nullptr);
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(saving->Chooser), saving->Name.c_str());
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_signal_connect(saving->Chooser, "response", G_CALLBACK(OnChooserResponse), saving);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(saving->Chooser));
    return TRUE;  // the download waits for the person's answer
}

void Downloads::OnChooserResponse(GtkNativeDialog* chooser, int response, gpointer data) {
    auto* saving = static_cast<Saving*>(data);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS  // the chooser of GTK 4.8 (above)
    g_autoptr(GFile) file = response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_file(GTK_FILE_CHOOSER(chooser)) : nullptr;
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_autofree char* path = file ? g_file_get_path(file) : nullptr;
    saving->CloseChooser();
    saving->Chosen = true;
    if (!path) {
        webkit_download_cancel(saving->Download);
        return;
    }
    // The dialog has asked before replacing a file.
    saving->Name = path;
    webkit_download_set_allow_overwrite(saving->Download, TRUE);
    webkit_download_set_destination(saving->Download, path);
}

void Downloads::OnFailed(WebKitDownload*, GError* error, gpointer data) {
    auto* saving = static_cast<Saving*>(data);
    saving->Failed = true;
    if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) return;
    saving->Owner->messages_.ShowMessage("The download of " + saving->Name + " failed: " +
                                         (error ? error->message : texts::NoReasonGiven) + ".");
}

// "finished" follows "failed" too; it is the end of the download either way.
void Downloads::OnFinished(WebKitDownload*, gpointer data) {
    auto* saving = static_cast<Saving*>(data);
    if (!saving->Failed) saving->Owner->messages_.ShowMessage("Saved " + saving->Name + ".");
    saving->Owner->Finish(saving);
}

void Downloads::Finish(Saving* saving) {
    const auto it = std::find_if(savings_.begin(), savings_.end(), [&](const auto& s) { return s.get() == saving; });
    if (it == savings_.end()) return;
    g_signal_handlers_disconnect_by_data(saving->Download, saving);
    saving->CloseChooser();
    g_object_unref(saving->Download);
    savings_.erase(it);
}

}  // namespace nimbrel
