#include "RunawayPages.h"

#include <unistd.h>

#include "Processes.h"
#include "Texts.h"

namespace nimbrel {

RunawayPages::RunawayPages(WebKitWebView* view, Navigation& navigation) : view_(view), navigation_(navigation) {}

double RunawayPages::Now() { return static_cast<double>(g_get_monotonic_time()) / G_USEC_PER_SEC; }

void RunawayPages::BeforeCommand() { watch_.PersonUsed(Now()); }

// The pointer sends many events a second; the watch hears of one a second at most.
void RunawayPages::PersonUsedView(Hand) {
    const gint64 now = g_get_monotonic_time();
    if (now - usedAt_ < G_USEC_PER_SEC) return;
    usedAt_ = now;
    watch_.PersonUsed(Now());
}

void RunawayPages::ProcessTerminated(WebKitWebProcessTerminationReason) { watch_.Forget(); }

void RunawayPages::Tick() {
    if (++secondsSinceRead_ < ReadEverySeconds) return;
    secondsSinceRead_ = 0;
    watch_.Reading(Now(), ProcessorTimeBelow(::getpid(), WebProcessName));
    if (!watch_.Runaway()) return;
    watch_.Forget();
    const char* current = webkit_web_view_get_uri(view_);
    const std::string uri = current ? current : "";
    navigation_.EndPageProcess();
    if (!uri.empty()) navigation_.ShowFailure(uri, texts::PageRunaway);
}

}  // namespace nimbrel
