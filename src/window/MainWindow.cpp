#include "MainWindow.h"

#include <system_error>

#include "BrowserMenu.h"
#include "Dispatch.h"
#include "DisplaySystem.h"
#include "Files.h"
#include "WindowCommands.h"
#include "MenuBar.h"
#include "NormalSize.h"
#include "Toolkit.h"
#include "Version.h"
#include "Texts.h"

namespace nimbrel {
namespace {

// Normal-state size and the web view's right margin, in twips.
constexpr int NormalWidthTwips = 11910;
constexpr int NormalHeightTwips = 8220;
constexpr int BrowserRightMarginTwips = 150;

}  // namespace

MainWindow* MainWindow::Start(GtkApplication* application, const StartOptions& options) {
    auto* self = new MainWindow(application, options);
    // The boxes of the start come first, each seen and closed in turn; the
    // window follows. Closing the window meanwhile frees the boxes and this wait.
    self->messages_->AfterMessages([self] { self->ShowMaximized(); });
    return self;
}

void MainWindow::ShowMaximized() {
    messages_->SetParent(window_);
    nimbrel::ShowMaximized(window_);
}

MainWindow::MainWindow(GtkApplication* application, const StartOptions& options)
    : appDirectory_(options.AppDirectory),
      imagePage_(ImagePageLocator(options.AppDirectory)),
      watchdog_((options.AppDirectory / texts::WarningsPageFile).string()),
      window_(GTK_WINDOW(gtk_application_window_new(application))),
      messages_(std::make_unique<DialogNotifier>()) {
    // The settings first: the start page's host may be among them.
    const std::string settingsProblems = LoadEndpointSettings(options.SettingsFile.string(), endpoints_);
    if (!settingsProblems.empty()) messages_->ShowMessage(settingsProblems);

    // The start page loads while the rest of the window is built.
    const CatalogueEntry* start = FindEntry(StartEntryName);
    WebBrowser1 = std::make_unique<WebViewAdapter>(watchdog_, AddressOf(*start, endpoints_, appDirectory_), *messages_,
                                                   appDirectory_);
    Choose(std::string(StartEntryName));

    gtk_window_set_title(window_, VersionedCaption().c_str());
    // The icon (the theme's look-up and the drawing of its SVG) would stand
    // between the window and its first frame, and in the way of the web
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

    // One action for every catalogue entry, the entry's name as its target;
    // one action for each Browser menu command.
    static const GActionEntry choose = {"choose", OnChoose, "s", nullptr, nullptr, {}};
    g_action_map_add_action_entries(G_ACTION_MAP(window_), &choose, 1, this);
    for (const BrowserItem& item : BrowserMenu()) {
        g_autoptr(GSimpleAction) action = g_simple_action_new(std::string(item.Action).c_str(), nullptr);
        g_signal_connect(action, "activate", G_CALLBACK(OnBrowserCommand), this);
        g_action_map_add_action(G_ACTION_MAP(window_), G_ACTION(action));
    }
    WindowCommands::Attach(application, window_, WebBrowser1->View());
    // A person's hand on the window, ahead of whatever takes it; moving the
    // pointer is not counted, as the window maps under it.
    GtkEventController* hand = gtk_event_controller_legacy_new();
    gtk_event_controller_set_propagation_phase(hand, GTK_PHASE_CAPTURE);
    g_signal_connect(hand, "event", G_CALLBACK(OnPersonEvent), this);
    gtk_widget_add_controller(GTK_WIDGET(window_), hand);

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

gboolean MainWindow::OnPersonEvent(GtkEventControllerLegacy*, GdkEvent* event, gpointer self) {
    switch (gdk_event_get_event_type(event)) {
    case GDK_KEY_PRESS:
    case GDK_BUTTON_PRESS:
    case GDK_SCROLL:
    case GDK_TOUCH_BEGIN:
        static_cast<MainWindow*>(self)->WebBrowser1->PersonActed();
        break;
    default:
        break;
    }
    return GDK_EVENT_PROPAGATE;
}

void MainWindow::Choose(const std::string& name) {
    const CatalogueEntry* entry = FindEntry(name);
    if (!entry) return;
    WebBrowser1->ShowingProduct(std::string(entry->Caption));
    ChooseEntry(*entry, {endpoints_, appDirectory_, imagePage_, *WebBrowser1, *messages_});
}

void MainWindow::Tick() {
    WebBrowser1->Tick();
    if (!watchdog_.Tick()) return;
    WebBrowser1->RefreshInFreshProcess();
    if (IsMinimized()) {
        // A maximize asked for while the window is iconic is lost on the way
        // (from the normal state it came back normal), so it is asked for
        // once the window is back.
        maximizeWhenRestored_ = true;
        gtk_window_unminimize(window_);
    }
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

// Closing by any means removes the image page this copy wrote, if any.
void MainWindow::OnDestroy(GtkWidget*, gpointer self) {
    auto* window = static_cast<MainWindow*>(self);
    if (GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window->window_)))
        g_signal_handlers_disconnect_by_data(surface, window);
    if (window->afterPaint_)
        g_signal_handler_disconnect(gtk_widget_get_frame_clock(GTK_WIDGET(window->window_)), window->afterPaint_);
    window->imagePage_.RemoveWritten();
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
    // The window manager drops "maximized" while the window is full screen,
    // and on the way out the window is for a moment normal, of fixed size.
    const GdkToplevelState before = window->lastState_;
    if ((state & GDK_TOPLEVEL_STATE_FULLSCREEN) && !(before & GDK_TOPLEVEL_STATE_FULLSCREEN))
        window->maximizedBeforeFullscreen_ = before & GDK_TOPLEVEL_STATE_MAXIMIZED;
    const bool leftFullscreen = (before & GDK_TOPLEVEL_STATE_FULLSCREEN) && !(state & GDK_TOPLEVEL_STATE_FULLSCREEN);
    if (leftFullscreen && window->maximizedBeforeFullscreen_ && !(state & GDK_TOPLEVEL_STATE_MAXIMIZED))
        window->maximizeWhenRestored_ = true;
    if (window->maximizeWhenRestored_ && !(state & GDK_TOPLEVEL_STATE_MINIMIZED)) {
        window->maximizeWhenRestored_ = false;
        window->MaximizeOnceResizable();
    } else if (!window->maximizeWhenRestored_ && !window->afterPaint_) {
        window->FixBorder(state);
    }
    if (state == window->lastState_ && width == window->lastWidth_ && height == window->lastHeight_) return;
    window->lastState_ = state;
    window->lastWidth_ = width;
    window->lastHeight_ = height;
    window->ActivateSelf();
}

// A change of border reaches the window manager with the next frame, and a
// maximize that arrives before it is refused: the window would stay normal.
void MainWindow::MaximizeOnceResizable() {
    gtk_window_set_resizable(window_, TRUE);
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window_));
    if (!clock || afterPaint_) return;
    afterPaint_ = g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock* clock, gpointer self) {
        auto* window = static_cast<MainWindow*>(self);
        g_signal_handler_disconnect(clock, window->afterPaint_);
        window->afterPaint_ = 0;
        gtk_window_maximize(window->window_);
    }), this);
}

// The border is fixed: the window can be maximized and minimized, and in its
// normal state it cannot be resized. A window manager will not maximize a
// window of fixed size, and a change of border reaches it only with the next
// frame, so the window is resizable in every state but the normal one:
// whatever it comes back to, maximizing it works at once.
void MainWindow::FixBorder(GdkToplevelState state) {
    if (state & GDK_TOPLEVEL_STATE_MINIMIZED) return;
    const bool normal = !(state & (GDK_TOPLEVEL_STATE_MAXIMIZED | GDK_TOPLEVEL_STATE_FULLSCREEN));
    if (gtk_window_get_resizable(window_) == normal) gtk_window_set_resizable(window_, !normal);
}

}  // namespace nimbrel
