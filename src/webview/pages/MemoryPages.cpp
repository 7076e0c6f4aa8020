#include "MemoryPages.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

#include "EngineSettings.h"
#include "Processes.h"
#include "Texts.h"

namespace nimbrel {

MemoryPages::MemoryPages(WebKitWebView* view, Navigation& navigation)
    : view_(view),
      navigation_(navigation),
      watch_(std::uint64_t{WebProcessMemoryLimitMegabytes} << 20),
      watcher_([this](std::stop_token stop) { Watch(stop); }) {}

MemoryPages::~MemoryPages() {
    watcher_.request_stop();
    watcher_.join();
    if (tooMuch_) g_source_remove(tooMuch_);
}

void MemoryPages::FindProcesses() {
    std::vector<int> found;
    for (const auto& [process, used] : ProcessorTimeBelow(::getpid(), WebProcessName)) found.push_back(process);
    const std::lock_guard hold(lock_);
    processes_ = std::move(found);
}

void MemoryPages::Tick() {
    if (++secondsSinceFound_ < FindEverySeconds) return;
    secondsSinceFound_ = 0;
    FindProcesses();
}

// A new page may have a process of its own, which its scripts start growing
// as soon as it is committed.
void MemoryPages::LoadChanged(WebKitLoadEvent event) {
    if (event == WEBKIT_LOAD_COMMITTED) FindProcesses();
}

void MemoryPages::ProcessTerminated(WebKitWebProcessTerminationReason) {
    const std::lock_guard hold(lock_);
    processes_.clear();
}

// Between looks the thread sleeps with the lock let go, until the next look
// or the guard's end.
void MemoryPages::Watch(std::stop_token stop) {
    ::pthread_setname_np(::pthread_self(), "MemoryWatch");
    std::unique_lock hold(lock_);
    double wait = MemoryWatch::LatestLook;
    while (!sleep_.wait_for(hold, stop, std::chrono::duration<double>(wait), [] { return false; }) &&
           !stop.stop_requested()) {
        std::uint64_t most = 0;
        int largest = 0;
        std::erase_if(processes_, [&](int process) {
            const auto held = ResidentBytes(process);
            if (held && *held > most) most = *held, largest = process;
            return !held;
        });
        if (watch_.TooMuch(most) && largest > 0) {
            // Stopped here, it grows no more while the window, busy perhaps,
            // comes to end it; the engine ends a stopped process as any other.
            ::kill(largest, SIGSTOP);
            stopped_ = largest;
            // The processes are found again once the window has ended the page.
            processes_.clear();
            if (!tooMuch_) tooMuch_ = g_idle_add_full(G_PRIORITY_HIGH, OnTooMuch, this, nullptr);
            most = 0;
        }
        wait = watch_.NextLook(most);
    }
}

gboolean MemoryPages::OnTooMuch(gpointer self) {
    auto* pages = static_cast<MemoryPages*>(self);
    int stopped = 0;
    {
        const std::lock_guard hold(pages->lock_);
        pages->tooMuch_ = 0;
        std::swap(stopped, pages->stopped_);
    }
    const char* current = webkit_web_view_get_uri(pages->view_);
    const std::string uri = current ? current : "";
    pages->navigation_.EndPageProcess();
    // Nearly always the page's own; one the page has just left would stay stopped.
    if (stopped > 0) ::kill(stopped, SIGKILL);
    if (!uri.empty()) pages->navigation_.ShowFailure(uri, texts::PageOutOfMemory);
    return G_SOURCE_REMOVE;
}

}  // namespace nimbrel
