#pragma once

#include <gtk/gtk.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Catalogue.h"
#include "ComingForward.h"
#include "DialogNotifier.h"
#include "FindBar.h"
#include "IdleWatchdog.h"
#include "ImagePage.h"
#include "LoadProgress.h"
#include "WebView.h"
#include "WebViewAdapter.h"
#include "WindowZoom.h"

namespace nimbrel {

struct StartOptions {
    std::filesystem::path AppDirectory;
    std::filesystem::path SettingsFile;  // endpoint overrides; a missing file is normal
    std::filesystem::path ProductSettingsFile = {};  // re-pointed entries; a missing file is normal
    std::filesystem::path LastViewsDirectory = {};   // the last good view of each product; none when empty
    std::filesystem::path StateFile = {};            // what the window keeps between runs: its zoom
    // The update of the catalogue under the person's files; none when empty.
    std::filesystem::path UpdateEndpointsFile = {};
    std::filesystem::path UpdateProductsFile = {};
};

// The window `weather`: the menu bar, the web view `WebBrowser1` and the
// one-second timer `Timer1`. It lives as long as its GTK window and frees
// itself when that is destroyed.
class MainWindow {
public:
    // Reads the settings, chooses the start entry, builds the window and,
    // once any message of the start entry has been closed, shows it
    // maximized, with the settings' problems, if any, in a message over it.
    static MainWindow* Start(GtkApplication* application, const StartOptions& options);

    GtkWindow* Window() const { return window_; }
    WebKitWebView* Browser() const { return WebBrowser1->View(); }
    IdleWatchdog& Watchdog() { return watchdog_; }
    const EndpointTable& Endpoints() const { return endpoints_; }
    const ProductTable& Products() const { return products_; }
    const std::filesystem::path& AppDirectory() const { return appDirectory_; }

    // One tick of Timer1.
    void Tick();
    // Brings the window to the front, unless it is minimized.
    void ActivateSelf();
    bool IsMinimized() const;

private:
    MainWindow(GtkApplication* application, const StartOptions& options);
    ~MainWindow();

    void Choose(const std::string& name);
    void ShowMaximized();
    void ShowSettingsProblems();
    void ComeForward();
    void SetIcon();

    static void OnChoose(GSimpleAction* action, GVariant* target, gpointer self);
    static gboolean OnTimer(gpointer self);
    static void OnDestroy(GtkWidget* window, gpointer self);

    std::filesystem::path appDirectory_;
    ImagePageFile imagePage_;
    EndpointTable endpoints_;
    ProductTable products_;
    IdleWatchdog watchdog_;
    GtkWindow* window_;
    std::unique_ptr<WebViewAdapter> WebBrowser1;
    std::unique_ptr<WindowZoom> zoom_;
    std::unique_ptr<FindBar> findBar_;
    std::unique_ptr<LoadProgress> progress_;
    std::unique_ptr<DialogNotifier> messages_;
    ComingForward comingForward_;
    std::string settingsProblems_;       // told once the window is on screen
    gulong mapWatch_ = 0;
    guint Timer1 = 0;
    guint iconLater_ = 0;                // the icon at the latest, should the start page not load
    bool iconSet_ = false;
    static constexpr guint IconLatestSeconds = 5;
};

}  // namespace nimbrel
