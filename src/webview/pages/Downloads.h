#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Navigation.h"
#include "Notifier.h"
#include "PageGuard.h"

namespace nimbrel {

// A response the view cannot show (an attachment, an archive, a file for a
// globe program) is saved only where a person says, in the toolkit's save
// dialog, and only when a person's action asked for it: a choice from the
// menus, a click in the page, an item of the page's context menu. One that a
// script or an unattended refresh started is refused. One action of a person
// opens one save dialog at most, and never a second while one is open; a
// link with a `download` attribute that a person clicks is such an action.
// An unattended refresh that the server answers with a file gets our page.
// A finished or failed download is told in one line.
class Downloads final : public PageGuard {
public:
    Downloads(WebKitWebView* view, WebKitNetworkSession* session, Notifier& messages, Navigation& navigation);
    ~Downloads() override;
    Downloads(const Downloads&) = delete;
    Downloads& operator=(const Downloads&) = delete;

    // A command of a person, or a key or button in the page: one save dialog may follow.
    static constexpr int ClickedDownloadSeconds = 3;  // a link's download starts this soon after the click
    void BeforeCommand() override;
    void PersonUsedView(Hand hand) override;
    void UnattendedRefresh() override;
    // The view is sent to `uri` because a person asked for it.
    void PersonChose(const std::string& uri) override;
    bool DecidePolicy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) override;
    void ContextMenu(WebKitContextMenu* menu, WebKitHitTestResult* hit) override;

private:
    struct Saving;

    bool ByPerson(const std::string& uri) const;
    void Remember(const std::string& uri, bool byPerson);
    void Finish(Saving* saving);
    void PersonActed();
    bool Choosing() const;

    static void OnDownloadStarted(WebKitNetworkSession* session, WebKitDownload* download, gpointer self);
    static gboolean OnDecideDestination(WebKitDownload* download, char* suggested, gpointer saving);
    static void OnChooserResponse(GtkNativeDialog* chooser, int response, gpointer saving);
    static void OnFinished(WebKitDownload* download, gpointer saving);
    static void OnFailed(WebKitDownload* download, GError* error, gpointer saving);

    WebKitWebView* view_;
    WebKitNetworkSession* session_;
    Notifier& messages_;
    std::set<std::string> chosen_;                      // asked for by a person, decision still to come
    std::deque<std::pair<std::string, bool>> decided_;  // recent navigations: by a person or not
    bool lastByPerson_ = false;
    std::set<std::string> allowed_;                     // downloads a person asked for, not yet started
    std::string refreshUri_;                            // an unattended refresh that has not started
    std::string reloadUri_;                             // the unattended refresh under way, or where it was sent on
    bool actionUnused_ = false;                         // the last action of a person has had no dialog yet
    gint64 pressedAt_ = 0;                              // the last key or button in the page
    Navigation& navigation_;
    std::vector<std::unique_ptr<Saving>> savings_;
};

}  // namespace nimbrel
