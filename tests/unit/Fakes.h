#pragma once

#include <string>
#include <vector>

#include "Notifier.h"
#include "WebView.h"

namespace nimbrel::testing {

// Records every call; refuses navigation with a fixed description when told to.
class FakeWebView final : public WebView {
public:
    NavigateResult Navigate(const std::string& address) override {
        Navigations.push_back(address);
        return RefuseWith.empty() ? NavigateResult::Ok() : NavigateResult::Refused(RefuseWith);
    }
    void Refresh() override { Calls.push_back("Refresh"); }
    void GoBack() override { Calls.push_back("GoBack"); }
    void GoForward() override { Calls.push_back("GoForward"); }
    void GoHome() override { Calls.push_back("GoHome"); }
    void GoSearch() override { Calls.push_back("GoSearch"); }
    void Stop() override { Calls.push_back("Stop"); }

    std::string RefuseWith;
    std::vector<std::string> Navigations;
    std::vector<std::string> Calls;
};

class FakeNotifier final : public Notifier {
public:
    void ShowMessage(const std::string& text) override { Messages.push_back(text); }
    std::vector<std::string> Messages;
};

}  // namespace nimbrel::testing
