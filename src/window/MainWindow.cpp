#include "MainWindow.h"

#include <utility>

#include "Dispatch.h"
#include "DisplaySystem.h"
#include "Files.h"
#include "MenuBar.h"
#include "NormalSize.h"
#include "Style.h"
#include "Texts.h"
#include "Toolkit.h"
#include "Version.h"
#include "WindowCommands.h"
#include "WindowState.h"

namespace nimbrel {
namespace {

// Normal-state size and the web view's right margin, in twips.
constexpr int NormalWidthTwips = 11910;
constexpr int NormalHeightTwips = 8220;
constexpr int BrowserRightMarginTwips = 150;

}  // namespace

MainWindow* MainWindow::Start(GtkApplication* application, const StartOptions& options) {
    auto* self = new MainWindow(application, options);
    // The start entry's box comes first, seen and closed; the window follows.
    // Closing the window meanwhile frees the box and this wait. A problem of
    // the settings never keeps the weather from the screen: a monitor that
    // restarts unattended shows its page, and the message stands over it.
    self->messages_->AfterMessages([self] {
        self->ShowMaximized();
        self->ShowSettingsProblems();
    });
    return self;
}

void MainWindow::ShowMaximized() { WindowState::Of(window_).ShowMaximized(); }

// Once the window is mapped, so that the box is the window's own, above it.
void MainWindow::ShowSettingsProblems() {
    if (settingsProblems_.empty()) return;
    if (gtk_widget_get_mapped(GTK_WIDGET(window_))) {
        messages_->ShowMessage(std::exchange(settingsProblems_, {}));
        return;
    }
    if (mapWatch_) return;
    mapWatch_ = g_signal_connect_swapped(window_, "map", G_CALLBACK(+[](gpointer self) {
        auto* window = static_cast<MainWindow*>(self);
        g_signal_handler_disconnect(window->window_, std::exchange(window->mapWatch_, 0));
        window->ShowSettingsProblems();
    }), this);
}

MainWindow::MainWindow(GtkApplication* application, const StartOptions& options)
    : appDirectory_(options.AppDirectory),
      imagePage_(ImagePageLocator(options.AppDirectory)),
      watchdog_((options.AppDirectory / texts::WarningsPageFile).string()),
      window_(GTK_WINDOW(gtk_application_window_new(application))),
      messages_(std::make_unique<DialogNotifier>()),
      comingForward_(window_, [](gpointer self) { static_cast<MainWindow*>(self)->ComeForward(); }, this) {
    // The boxes belong to the window from the start. Before it is on screen
    // the desktop is told of no parent, so a box of the start stands on its
    // own, and GTK has no box without a parent to warn of.
    messages_->SetParent(window_);
    // The settings first: the start page's host may be among them. The
    // problems of every file are one message.
    settingsProblems_ = LoadCatalogueSettings(
        {options.UpdateEndpointsFile.string(), options.UpdateProductsFile.string(), options.SettingsFile.string(),
         options.ProductSettingsFile.string()},
        endpoints_, products_);

    // The start page loads while the rest of the window is built.
    const CatalogueEntry* start = FindEntry(StartEntryName);
    WaitForFontCache();
    WebBrowser1 = std::make_unique<WebViewAdapter>(watchdog_, AddressOf(*start, endpoints_, appDirectory_, products_),
                                                   *messages_, appDirectory_, options.LastViewsDirectory);
    Choose(std::string(StartEntryName));
    messages_->ReturnFocusTo(WebBrowser1->Widget());
    // A page's box that waits for the person marks the window, as the taskbar shows.
    WebBrowser1->WhenPageWaits([this](bool waiting) { SetDemandsAttention(window_, waiting); });

    gtk_window_set_title(window_, VersionedCaption().c_str());
    // The icon (the theme's look-up and the reading of its picture) would
    // stand between the window and its first frame, and in the way of the web
    // process's start: it comes once the start page has loaded, or after a
    // few seconds at the latest. Each load leaves frame buffers behind, given
    // back once the page stands still.
    WebBrowser1->WhenSettled([this] {
        SetIcon();
        ReleaseFreeMemory();
    });
    iconLater_ = g_timeout_add_seconds(IconLatestSeconds, [](gpointer self) -> gboolean {
        static_cast<MainWindow*>(self)->iconLater_ = 0;
        static_cast<MainWindow*>(self)->SetIcon();
        return G_SOURCE_REMOVE;
    }, this);
    gtk_window_set_default_size(window_, TwipsToPixels(NormalWidthTwips), TwipsToPixels(NormalHeightTwips));
    // Overlay scroll bars fade in and out after every load, and each frame of
    // the fade repaints the whole page: seconds of work for a window that
    // nobody is touching. Classic scroll bars stay still.
    GtkSettings* settings = gtk_widget_get_settings(GTK_WIDGET(window_));
    gboolean overlay = FALSE;
    g_object_get(settings, "gtk-overlay-scrolling", &overlay, nullptr);
    if (overlay) g_object_set(settings, "gtk-overlay-scrolling", FALSE, nullptr);
    StyleDisplay(gtk_widget_get_display(GTK_WIDGET(window_)));

    // One action for every catalogue entry, the entry's name as its target;
    // the window's commands, the Browser menu's among them, have one each.
    static const GActionEntry choose = {"choose", OnChoose, "s", nullptr, nullptr, {}};
    g_action_map_add_action_entries(G_ACTION_MAP(window_), &choose, 1, this);
    zoom_ = std::make_unique<WindowZoom>(WebBrowser1->View(), nimbrel::StateFile(options.StateFile));
    // Escape in the find bar is the bar's: its entry closes it, and Escape
    // reaches Stop only when nothing else took it.
    findBar_ = std::make_unique<FindBar>(WebBrowser1->View());
    WindowCommands::Attach(application, window_, *WebBrowser1, watchdog_, *messages_, *zoom_, *findBar_);

    // The web view fills the client area below the menu bar, short of a
    // margin on the right, and never reaches below the window's edge. The
    // load's progress lies over its top edge.
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_append(GTK_BOX(box), NewMenuBar());
    // The zoom's label lies over the view, and the progress over both.
    progress_ = std::make_unique<LoadProgress>(zoom_->Widget());
    WebBrowser1->WatchProgress([progress = progress_.get()](bool loading, double fraction) {
        progress->Show(loading, fraction);
    });
    WebBrowser1->WatchLoadStatus([progress = progress_.get()](const std::string& text) { progress->ShowStatus(text); });
    GtkWidget* browser = progress_->Widget();
    gtk_widget_set_hexpand(browser, TRUE);
    gtk_widget_set_vexpand(browser, TRUE);
    gtk_widget_set_margin_end(browser, TwipsToPixels(BrowserRightMarginTwips));
    gtk_box_append(GTK_BOX(box), findBar_->Widget());
    gtk_box_append(GTK_BOX(box), browser);
    // The normal-state size, as far as the screen holds it.
    KeepNormalSizeOnScreen(window_, box, TwipsToPixels(NormalWidthTwips), TwipsToPixels(NormalHeightTwips));
    gtk_window_set_child(window_, box);

    // Every change of size or state (showing, maximizing, restoring,
    // minimizing) brings the window to the front; the box lays the web view
    // out again itself.
    WindowState::Attach(window_, [](gpointer self) { static_cast<MainWindow*>(self)->ActivateSelf(); }, this);
    g_signal_connect(window_, "destroy", G_CALLBACK(OnDestroy), this);
    Timer1 = g_timeout_add_seconds(1, OnTimer, this);
}

MainWindow::~MainWindow() {
    if (Timer1) g_source_remove(Timer1);
    if (iconLater_) g_source_remove(iconLater_);
}

void MainWindow::SetIcon() {
    if (iconSet_) return;
    iconSet_ = true;
    // The build tree keeps the icon beside the program; installed, it is in the theme.
    gtk_icon_theme_add_search_path(gtk_icon_theme_get_for_display(gtk_widget_get_display(GTK_WIDGET(window_))),
                                   (appDirectory_ / "icons").c_str());
    gtk_window_set_icon_name(window_, texts::ApplicationId);
}

void MainWindow::Choose(const std::string& name) {
    const CatalogueEntry* entry = FindEntry(name);
    if (!entry) return;
    WebBrowser1->ShowingProduct(std::string(entry->Name), std::string(entry->Caption));
    ChooseEntry(*entry, {endpoints_, appDirectory_, imagePage_, *WebBrowser1, *messages_, products_});
}

void MainWindow::Tick() {
    WebBrowser1->Tick();
    comingForward_.Tick();
    if (!watchdog_.Tick()) return;
    WebBrowser1->RefreshInFreshProcess();
    comingForward_.Request();
}

// Restoring a minimized window takes the focus as well: it waits with the
// rest for the person's pause.
void MainWindow::ComeForward() {
    if (IsMinimized()) WindowState::Of(window_).RestoreMaximized();
    ActivateSelf();
}

bool MainWindow::IsMinimized() const { return nimbrel::IsMinimized(window_); }

// Presenting a minimized window would restore it, and minimizing must stay
// possible; a window still waiting behind a box of the start is not shown
// before its time.
void MainWindow::ActivateSelf() {
    if (gtk_widget_get_visible(GTK_WIDGET(window_)) && !IsMinimized()) BringToFront(window_);
}

void MainWindow::OnChoose(GSimpleAction*, GVariant* target, gpointer self) {
    static_cast<MainWindow*>(self)->Choose(g_variant_get_string(target, nullptr));
}

gboolean MainWindow::OnTimer(gpointer self) {
    static_cast<MainWindow*>(self)->Tick();
    return G_SOURCE_CONTINUE;
}

// Closing by any means removes the image page this copy wrote, if any.
void MainWindow::OnDestroy(GtkWidget*, gpointer self) {
    auto* window = static_cast<MainWindow*>(self);
    window->imagePage_.RemoveWritten();
    delete window;
}

}  // namespace nimbrel
