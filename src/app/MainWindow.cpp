#include "MainWindow.h"

#include <system_error>

#include "BrowserMenu.h"
#include "Dispatch.h"
#include "MenuBar.h"
#include "NormalSize.h"
#include "Platform.h"
#include "Texts.h"

namespace nimbrel {
namespace {

// Normal-state size and the web view's right margin, in twips.
constexpr int NormalWidthTwips = 11910;
constexpr int NormalHeightTwips = 8220;
constexpr int BrowserRightMarginTwips = 150;

}  // namespace

void DialogNotifier::ShowMessage(const std::string& text) {
    // Texts may quote a settings file, which need not be UTF-8.
    g_autofree char* valid = g_utf8_make_valid(text.c_str(), static_cast<gssize>(text.size()));
    GtkWidget* dialog = gtk_message_dialog_new(parent_, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                               GTK_MESSAGE_OTHER, GTK_BUTTONS_OK, "%s", valid);
    gtk_window_set_title(GTK_WINDOW(dialog), std::string(texts::ApplicationTitle).c_str());
    g_signal_connect(dialog, "response", G_CALLBACK(gtk_window_destroy), nullptr);
    gtk_window_present(GTK_WINDOW(dialog));
}

MainWindow* MainWindow::Start(GtkApplication* application, const StartOptions& options) {
    auto* self = new MainWindow(application, options);
    self->Choose(std::string(StartEntryName));
    gtk_window_maximize(self->window_);
    gtk_window_present(self->window_);
    return self;
}

MainWindow::MainWindow(GtkApplication* application, const StartOptions& options)
    : appDirectory_(options.AppDirectory),
      watchdog_((options.AppDirectory / texts::WarningsPageFile).string()),
      window_(GTK_WINDOW(gtk_application_window_new(application))) {
    const std::string settingsProblems = LoadEndpointSettings(options.SettingsFile.string(), endpoints_);

    gtk_window_set_title(window_, VersionedCaption().c_str());
    // The icon ships beside the program, like the local pages.
    gtk_icon_theme_add_search_path(gtk_icon_theme_get_for_display(gtk_widget_get_display(GTK_WIDGET(window_))),
                                   appDirectory_.c_str());
    gtk_window_set_icon_name(window_, "nimbrel");
    gtk_window_set_default_size(window_, TwipsToPixels(NormalWidthTwips), TwipsToPixels(NormalHeightTwips));
    // Overlay scroll bars fade in and out after every load, and each frame of
    // the fade repaints the whole page: seconds of work for a window that
    // nobody is touching. Classic scroll bars stay still.
    GtkSettings* settings = gtk_widget_get_settings(GTK_WIDGET(window_));
    gboolean overlay = FALSE;
    g_object_get(settings, "gtk-overlay-scrolling", &overlay, nullptr);
    if (overlay) g_object_set(settings, "gtk-overlay-scrolling", FALSE, nullptr);

    // One action for every catalogue entry, the entry's name as its target;
    // one action for each Browser menu command.
    static const GActionEntry choose = {"choose", OnChoose, "s", nullptr, nullptr, {}};
    g_action_map_add_action_entries(G_ACTION_MAP(window_), &choose, 1, this);
    for (const BrowserItem& item : BrowserMenu()) {
        g_autoptr(GSimpleAction) action = g_simple_action_new(std::string(item.Action).c_str(), nullptr);
        g_signal_connect(action, "activate", G_CALLBACK(OnBrowserCommand), this);
        g_action_map_add_action(G_ACTION_MAP(window_), G_ACTION(action));
    }

    messages_ = std::make_unique<DialogNotifier>(window_);
    const CatalogueEntry* start = FindEntry(StartEntryName);
    WebBrowser1 = std::make_unique<WebViewAdapter>(watchdog_, AddressOf(*start, endpoints_, appDirectory_));

    // The web view fills the client area below the menu bar, short of a
    // margin on the right, and never reaches below the window's edge.
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_append(GTK_BOX(box), NewMenuBar());
    GtkWidget* browser = WebBrowser1->Widget();
    gtk_widget_set_hexpand(browser, TRUE);
    gtk_widget_set_vexpand(browser, TRUE);
    gtk_widget_set_margin_end(browser, TwipsToPixels(BrowserRightMarginTwips));
    gtk_box_append(GTK_BOX(box), browser);
    // The normal-state size, as far as the screen holds it.
    KeepNormalSizeOnScreen(window_, box, TwipsToPixels(NormalWidthTwips), TwipsToPixels(NormalHeightTwips));
    gtk_window_set_child(window_, box);

    g_signal_connect(window_, "realize", G_CALLBACK(OnRealize), this);
    g_signal_connect(window_, "notify::maximized", G_CALLBACK(OnMaximizedChanged), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(OnDestroy), this);
    Timer1 = g_timeout_add_seconds(1, OnTimer, this);

    if (!settingsProblems.empty()) messages_->ShowMessage(settingsProblems);
}

MainWindow::~MainWindow() {
    if (Timer1) g_source_remove(Timer1);
}

void MainWindow::Choose(const std::string& name) {
    const CatalogueEntry* entry = FindEntry(name);
    if (!entry) return;
    ChooseEntry(*entry, {endpoints_, appDirectory_, *WebBrowser1, *messages_});
}

void MainWindow::Tick() {
    if (!watchdog_.Tick()) return;
    WebBrowser1->RefreshInFreshProcess();
    if (IsMinimized()) {
        gtk_window_unminimize(window_);
        gtk_window_set_resizable(window_, TRUE);
        gtk_window_maximize(window_);
    }
    ActivateSelf();
}

bool MainWindow::IsMinimized() const {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window_));
    return surface && (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_MINIMIZED);
}

// Presenting a minimized window would restore it, and minimizing must stay possible.
void MainWindow::ActivateSelf() {
    if (!IsMinimized()) gtk_window_present(window_);
}

void MainWindow::OnChoose(GSimpleAction*, GVariant* target, gpointer self) {
    static_cast<MainWindow*>(self)->Choose(g_variant_get_string(target, nullptr));
}

void MainWindow::OnBrowserCommand(GSimpleAction* action, GVariant*, gpointer self) {
    auto* window = static_cast<MainWindow*>(self);
    const std::string_view name = g_action_get_name(G_ACTION(action));
    for (const BrowserItem& item : BrowserMenu())
        if (item.Action == name)
            RunBrowserCommand(item.Command, *window->WebBrowser1, window->watchdog_, *window->messages_);
}

gboolean MainWindow::OnTimer(gpointer self) {
    static_cast<MainWindow*>(self)->Tick();
    return G_SOURCE_CONTINUE;
}

// Closing by any means removes the image page; a missing file is no failure.
void MainWindow::OnDestroy(GtkWidget*, gpointer self) {
    auto* window = static_cast<MainWindow*>(self);
    if (GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window->window_)))
        g_signal_handlers_disconnect_by_data(surface, window);
    std::error_code ignored;
    std::filesystem::remove(window->appDirectory_ / texts::ImagePageFile, ignored);
    delete window;
}

void MainWindow::OnRealize(GtkWidget*, gpointer self) { static_cast<MainWindow*>(self)->WatchSurface(); }

void MainWindow::WatchSurface() {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window_));
    for (const char* change : {"notify::state", "notify::width", "notify::height"})
        g_signal_connect(surface, change, G_CALLBACK(OnSurfaceChanged), this);
}

// Every change of size or state (showing, maximizing, restoring, minimizing)
// brings the window to the front; the box lays the web view out again itself.
void MainWindow::OnSurfaceChanged(GObject* surface, GParamSpec*, gpointer self) {
    auto* window = static_cast<MainWindow*>(self);
    // Focus is part of the state too, but losing it is no resize: answering it
    // by coming to the front would steal the focus from every other window.
    const GdkToplevelState state = GdkToplevelState(
        gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) &
        (GDK_TOPLEVEL_STATE_MINIMIZED | GDK_TOPLEVEL_STATE_MAXIMIZED | GDK_TOPLEVEL_STATE_FULLSCREEN));
    const int width = gdk_surface_get_width(GDK_SURFACE(surface));
    const int height = gdk_surface_get_height(GDK_SURFACE(surface));
    if (state == window->lastState_ && width == window->lastWidth_ && height == window->lastHeight_) return;
    window->lastState_ = state;
    window->lastWidth_ = width;
    window->lastHeight_ = height;
    window->ActivateSelf();
}

// The border is fixed: the window can be maximized and minimized, and in its
// normal state it cannot be resized. A window manager will not maximize a
// window of fixed size, so it is resizable exactly while maximized.
void MainWindow::OnMaximizedChanged(GObject*, GParamSpec*, gpointer self) {
    auto* window = static_cast<MainWindow*>(self);
    gtk_window_set_resizable(window->window_, gtk_window_is_maximized(window->window_));
}

}  // namespace nimbrel
