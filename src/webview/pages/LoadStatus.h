#pragma once

#include <webkit/webkit.h>

#include <functional>
#include <string>

#include "Navigation.h"
#include "PageGuard.h"

namespace nimbrel {

// While a page is asked for and nothing of it has come, the person is told
// what is loading, from which host, and for how long it has waited; a
// server that never answers is given up on only after a minute. An image
// page waits for its picture. The text goes once the page commits, the
// picture comes or our own page stands in.
class LoadStatus final : public PageGuard {
public:
    // `tell` is given the text to show; an empty one when there is none.
    using Tell = std::function<void(const std::string& text)>;
    LoadStatus(WebKitWebView* view, Navigation& navigation, Tell tell);
    ~LoadStatus() override;
    LoadStatus(const LoadStatus&) = delete;
    LoadStatus& operator=(const LoadStatus&) = delete;

    void LoadChanged(WebKitLoadEvent event) override;
    void ResourceLoadStarted(WebKitWebResource* resource) override;
    void Tick() override;

    // A load answered sooner is never spoken of.
    static constexpr int QuietSeconds = 2;

private:
    void WaitFor(const std::string& uri);
    void Done();
    void Say();
    void ForgetPicture();
    static void OnPictureDone(WebKitWebResource* resource, gpointer self);

    WebKitWebView* view_;
    Navigation& navigation_;
    Tell tell_;
    bool waiting_ = false;
    int seconds_ = 0;
    std::string caption_;   // the product's, when the load is the product's
    std::string host_;
    std::string said_;      // the text last told
    WebKitWebResource* picture_ = nullptr;  // the image page's picture, a reference of our own
};

}  // namespace nimbrel
