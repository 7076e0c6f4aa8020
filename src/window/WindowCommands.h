#pragma once

#include <webkit/webkit.h>

namespace nimbrel {

class FindBar;
class WindowZoom;

// The keys people expect of a browser and of a wall display: the Browser
// menu's accelerators (in its own table), and the window's own commands that
// have no menu item: quit, full screen, zoom, print and find in the page. The mouse's back and
// forward buttons move through the web view's history.
class WindowCommands {
public:
    // Adds the window's own commands to `window`, sets every accelerator on
    // `application`, and lets Escape stop `view` while it loads. The
    // window's Browser menu actions must exist already. Zoom and find act
    // through `zoom` and `find`.
    static void Attach(GtkApplication* application, GtkWindow* window, WebKitWebView* view, WindowZoom& zoom,
                       FindBar& find);
};

// The key the Browser menu shows beside Stop: Escape, which stops a load
// though it is no accelerator.
inline constexpr const char* StopMenuKey = "Escape";

}  // namespace nimbrel
