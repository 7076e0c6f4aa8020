#pragma once

#include <string>

namespace nimbrel {

// The answer to a navigation request: it either starts, or it is refused at
// once with the web view's words for why.
struct NavigateResult {
    bool Started;
    std::string Description;

    static NavigateResult Ok() { return {true, {}}; }
    static NavigateResult Refused(std::string why) { return {false, std::move(why)}; }
};

// What the catalogue and the window ask of the embedded web view.
class WebView {
public:
    virtual ~WebView() = default;
    // An address with a scheme, an absolute file path, or a host and path.
    virtual NavigateResult Navigate(const std::string& address) = 0;
    virtual void Refresh() = 0;
    virtual void GoBack() = 0;
    virtual void GoForward() = 0;
    virtual void GoHome() = 0;
    virtual void GoSearch() = 0;
    virtual void Stop() = 0;
};

}  // namespace nimbrel
