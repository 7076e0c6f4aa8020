#include "BrowserMenu.h"

#include <string>

#include "Texts.h"

namespace nimbrel {

std::span<const BrowserItem> BrowserMenu() {
    using enum BrowserCommand;
    // The keys every browser has, and the browser keys of multimedia keyboards.
    static constexpr BrowserItem items[] = {
        {"br1",        "Go",      "go",      Go,      {"<Alt>Home", "XF86HomePage"}},
        {"MnuRefresh", "ReLoad",  "reload",  ReLoad,  {"F5", "<Control>r", "XF86Reload"}},
        {"br2",        "Back",    "back",    Back,    {"<Alt>Left", "XF86Back"}},
        {"br3",        "Forward", "forward", Forward, {"<Alt>Right", "XF86Forward"}},
        {"br4",        "Stop",    "stop",    Stop,    {"Escape", "XF86Stop"}},
        {"br5",        "Search",  "search",  Search,  {"<Control>k", "XF86Search"}},
        {"br7",        "About",   "about",   About,   {}},
    };
    return items;
}

void RunBrowserCommand(BrowserCommand command, WebView& view, IdleWatchdog& watchdog, Notifier& messages) {
    switch (command) {
    case BrowserCommand::Go: view.GoHome(); break;
    case BrowserCommand::ReLoad:
        // Reset first: the count restarts even when the reload starts no download.
        watchdog.ResetIdle();
        view.Refresh();
        break;
    case BrowserCommand::Back: view.GoBack(); break;
    case BrowserCommand::Forward: view.GoForward(); break;
    case BrowserCommand::Stop: view.Stop(); break;
    case BrowserCommand::Search: view.GoSearch(); break;
    case BrowserCommand::About: messages.ShowMessage(std::string(texts::About)); break;
    }
}

}  // namespace nimbrel
