#pragma once

#include <webkit/webkit.h>

#include "StateFile.h"

namespace nimbrel {

// One zoom level for the window: kept in the state file across products and
// runs, and shown for a moment over the page when it changes ("125 %"), as
// browsers do. A state file that cannot be read or written costs the zoom
// only, with one line on standard error.
class WindowZoom {
public:
    // Puts the view in an overlay of its own, at the level kept.
    WindowZoom(WebKitWebView* view, StateFile state);
    ~WindowZoom();
    WindowZoom(const WindowZoom&) = delete;
    WindowZoom& operator=(const WindowZoom&) = delete;

    // The overlay: the view with the level's label over it.
    GtkWidget* Widget() const { return overlay_; }

    // One step larger (+1) or smaller (-1); the normal size.
    void Step(int direction);
    void Reset();

private:
    void Set(double level);
    void ShowLevel(double level);
    static gboolean OnFade(gpointer self);
    static gboolean OnFaded(gpointer self);

    WebKitWebView* view_;
    StateFile state_;
    GtkWidget* overlay_;
    GtkWidget* label_;
    guint timer_ = 0;
    bool toldUnwritable_ = false;
};

}  // namespace nimbrel
