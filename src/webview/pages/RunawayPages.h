#pragma once

#include <webkit/webkit.h>

#include "Navigation.h"
#include "PageGuard.h"
#include "RunawayWatch.h"

namespace nimbrel {

// A page may keep the processor busy without ever hanging: a Web Worker that
// spins leaves the page answering while its process burns a core or two for
// as long as it is shown. When the web processes have used more than half a
// core for a minute while nobody used the window, the page is taken for a
// runaway: its process is ended and our page says why; the next refresh
// tries the page again. Their processor time is read every few seconds from
// /proc, which never wakes the page's process.
class RunawayPages final : public PageGuard {
public:
    RunawayPages(WebKitWebView* view, Navigation& navigation);

    void BeforeCommand() override;
    void PersonUsedView(Hand hand) override;
    void Tick() override;
    void ProcessTerminated(WebKitWebProcessTerminationReason reason) override;

    static constexpr int ReadEverySeconds = 5;

private:
    static double Now();

    WebKitWebView* view_;
    Navigation& navigation_;
    RunawayWatch watch_;
    int secondsSinceRead_ = 0;
    gint64 usedAt_ = 0;  // the last use of the window that the watch has heard of
};

}  // namespace nimbrel
