#pragma once

#include <span>
#include <string_view>

#include "IdleWatchdog.h"
#include "Notifier.h"
#include "WebView.h"

namespace nimbrel {

enum class BrowserCommand { Go, ReLoad, Back, Forward, Stop, Search, About };

struct BrowserItem {
    std::string_view Name;
    std::string_view Caption;
    BrowserCommand Command;
};

// The last menu of the bar: the web view's own commands and the About box.
inline constexpr std::string_view BrowserMenuName = "bro";
inline constexpr std::string_view BrowserMenuCaption = "Browser";
std::span<const BrowserItem> BrowserMenu();

// Runs one command. Refusals of the web view are its own business here.
void RunBrowserCommand(BrowserCommand command, WebView& view, IdleWatchdog& watchdog, Notifier& messages);

}  // namespace nimbrel
