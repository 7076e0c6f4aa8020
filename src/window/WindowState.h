#pragma once

#include <gtk/gtk.h>

namespace nimbrel {

// The window's state, in one place. The window can be maximized and
// minimized, in every state and by every means the desktop has. It starts
// maximized, goes full screen and back to what it was (maximized stays
// maximized), and comes back maximized when a refresh restores it from
// minimized. Its border stays resizable: window managers (openbox, mutter)
// will not maximize a window of fixed size, so maximizing wins, and the
// normal state's size is held by NormalSize where the display lets it.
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
    void MaximizeAfterFrame();

    GtkWindow* window_;
    void (*changed_)(gpointer);
    gpointer changedData_;
    bool maximizeWhenRestored_ = false;  // restored from minimized, or full screen ended
    bool maximizedBeforeFullscreen_ = false;
    gulong afterPaint_ = 0;  // a maximize waiting for the next frame
    GdkToplevelState lastState_ = GdkToplevelState(0);
    int lastWidth_ = 0;
    int lastHeight_ = 0;
};

}  // namespace nimbrel
