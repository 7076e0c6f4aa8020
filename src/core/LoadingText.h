#pragma once

#include <string>
#include <string_view>

namespace nimbrel {

// What the window says of a load that has had no answer yet: what is
// loading, from which host, and for how long it has waited. `caption` is the
// product's caption (some end in blanks); without one the page is unnamed.
inline std::string LoadingText(std::string_view caption, std::string_view host, int seconds) {
    const auto last = caption.find_last_not_of(' ');
    caption = last == std::string_view::npos ? std::string_view() : caption.substr(0, last + 1);
    std::string text = "Loading ";
    text += caption.empty() ? std::string_view("the page") : caption;
    if (!host.empty()) {
        text += " from ";
        text += host;
    }
    text += "\u2026 waiting " + std::to_string(seconds) + " s";
    return text;
}

}  // namespace nimbrel
