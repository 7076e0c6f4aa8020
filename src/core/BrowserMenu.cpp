#include "BrowserMenu.h"

#include <string>

#include "Texts.h"

namespace nimbrel {

std::span<const BrowserItem> BrowserMenu() {
    using enum BrowserCommand;
    static constexpr BrowserItem items[] = {
        {"br1",        "Go",      Go},
        {"MnuRefresh", "ReLoad",  ReLoad},
        {"br2",        "Back",    Back},
        {"br3",        "Forward", Forward},
        {"br4",        "Stop",    Stop},
        {"br5",        "Search",  Search},
        {"br7",        "About",   About},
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
