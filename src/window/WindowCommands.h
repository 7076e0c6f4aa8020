#pragma once

#include <gtk/gtk.h>

#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "BrowserMenu.h"
#include "IdleWatchdog.h"
#include "Notifier.h"

namespace nimbrel {

class FindBar;
class WebViewAdapter;
class WindowZoom;
struct CommandTarget;

// One command of the window: the action it is (win.NAME), the Browser menu
// item it stands behind if it has one, the keys that fire it, and what it
// does. Every command is one row of WindowCommandTable(); the Browser menu,
// the accelerators and the manual's list of keys come from that table or are
// checked against it.
struct WindowCommand {
    std::string_view Action;
    std::optional<BrowserCommand> Item;
    // Its accelerators; the menu shows the first beside the item's caption.
    std::array<std::string_view, 3> Keys;
    // What the menu shows instead, for a key that is no accelerator.
    std::string_view MenuKey;
    void (*Run)(CommandTarget& target);
};

// The keys people expect of a browser and of a wall display: the Browser
// menu's commands (the keys every browser has, and the browser keys of
// multimedia keyboards), and the window's own commands that have no menu
// item: quit, full screen, zoom, print and find in the page.
std::span<const WindowCommand> WindowCommandTable();
// The row behind an item of the Browser menu.
const WindowCommand& CommandFor(BrowserCommand item);

class WindowCommands {
public:
    // Adds every command of the table to `window` as an action, sets its
    // keys on `application`, lets Escape stop the page while it loads and
    // the mouse's side buttons go back and forward. The commands act on
    // `browser` and the idle count in `watchdog`, tell through `messages`,
    // and zoom and find through `zoom` and `find`.
    static void Attach(GtkApplication* application, GtkWindow* window, WebViewAdapter& browser, IdleWatchdog& watchdog,
                       Notifier& messages, WindowZoom& zoom, FindBar& find);
};

}  // namespace nimbrel
