#pragma once

#include <gtk/gtk.h>

namespace nimbrel {

// The window's state and its border, in one place. The border is fixed: the
// window can be maximized and minimized, and in its normal state it cannot
// be resized. It starts maximized, goes full screen and back to what it was
// (maximized stays maximized), and comes back maximized when a refresh
// restores it from minimized. A window manager will not maximize a window of
// fixed size, so the window may be resized in every state but the normal one.
class WindowState {
public:
    // Takes charge of `window`'s state for as long as the window lives.
    // `changed(data)` is called after every change of the window's size or of
    // its state (minimized, maximized, full screen), once the state's own
    // rules have been applied.
    static WindowState& Attach(GtkWindow* window, void (*changed)(gpointer data), gpointer data);
    // The one attached to `window`.
    static WindowState& Of(GtkWindow* window);

    // Shows the window for the first time, maximized.
    void ShowMaximized();
    // Full screen, or back from it.
    void ToggleFullscreen();
    // Restores a minimized window, maximized.
    void RestoreMaximized();

private:
    WindowState(GtkWindow* window, void (*changed)(gpointer), gpointer data);
    ~WindowState();

    void WatchSurface();
    void ForgetSurface();
    void OnStateOrSize(GdkSurface* surface);
    void FixBorder(GdkToplevelState state);
    void MaximizeOnceResizable();

    GtkWindow* window_;
    void (*changed_)(gpointer);
    gpointer changedData_;
    bool maximizeWhenRestored_ = false;  // restored from minimized, or full screen ended
    bool maximizedBeforeFullscreen_ = false;
    bool maximizedOnce_ = false;  // the window manager has granted a maximize (or full screen)
    gulong afterPaint_ = 0;  // a maximize waiting for the next frame
    GdkToplevelState lastState_ = GdkToplevelState(0);
    int lastWidth_ = 0;
    int lastHeight_ = 0;
};

}  // namespace nimbrel
