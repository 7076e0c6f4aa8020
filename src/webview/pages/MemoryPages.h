#pragma once

#include <webkit/webkit.h>

#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "MemoryWatch.h"
#include "Navigation.h"
#include "PageGuard.h"

namespace nimbrel {

// A page may take the computer's memory in seconds: a script that fills
// typed arrays in a loop grows its process by gigabytes a second and never
// yields, so the engine's own limit, measured by the page's process between
// its tasks, never comes. A thread of the guard's own reads what each web
// process holds from /proc, as often as MemoryWatch says (a few times a
// second at rest, every few milliseconds near the limit); a process that
// reaches the limit is stopped at once, then the window ends the page and
// our page says why, as for the engine's limit. The looks are the thread's, not the window's: from the
// window's event loop they cost twice as much (each wakes every source the
// toolkit and the engine keep there). The processes are found again when a
// page is committed and every few seconds.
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
    void Watch(std::stop_token stop);
    static gboolean OnTooMuch(gpointer self);

    WebKitWebView* view_;
    Navigation& navigation_;
    const MemoryWatch watch_;
    int secondsSinceFound_ = 0;

    std::mutex lock_;  // over what follows, which the thread reads
    std::vector<int> processes_;
    guint tooMuch_ = 0;  // the window's end of a page that holds too much, to come
    int stopped_ = 0;    // the process that held too much, stopped until then
    std::condition_variable_any sleep_;
    std::jthread watcher_;  // last: it starts once the rest is there
};

}  // namespace nimbrel
