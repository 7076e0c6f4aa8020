#pragma once

#include <webkit/webkit.h>

#include <vector>

#include "MemoryWatch.h"
#include "Navigation.h"
#include "PageGuard.h"

namespace nimbrel {

// A page may take the computer's memory in seconds: a script that fills
// typed arrays in a loop grows its process by gigabytes a second and never
// yields, so the engine's own limit, measured by the page's process between
// its tasks, never comes. The window reads what each web process holds from
// /proc, as often as MemoryWatch says (a few times a second at rest, every
// few milliseconds near the limit); a page whose process reaches the limit is
// ended and our page says why, as for the engine's limit. The processes are
// found again when a page is committed and every few seconds.
class MemoryPages final : public PageGuard {
public:
    MemoryPages(WebKitWebView* view, Navigation& navigation);
    ~MemoryPages() override;
    MemoryPages(const MemoryPages&) = delete;
    MemoryPages& operator=(const MemoryPages&) = delete;

    void Tick() override;
    void LoadChanged(WebKitLoadEvent event) override;
    void ProcessTerminated(WebKitWebProcessTerminationReason reason) override;

    static constexpr int FindEverySeconds = 5;

private:
    void FindProcesses();
    void Look();
    void LookIn(double seconds);
    static gboolean OnLook(gpointer self);

    WebKitWebView* view_;
    Navigation& navigation_;
    MemoryWatch watch_;
    std::vector<int> processes_;
    int secondsSinceFound_ = 0;
    guint look_ = 0;  // the look to come
};

}  // namespace nimbrel
