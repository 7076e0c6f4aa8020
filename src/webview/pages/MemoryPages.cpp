#include "MemoryPages.h"

#include <unistd.h>

#include <algorithm>
#include <string>

#include "EngineSettings.h"
#include "Processes.h"
#include "Texts.h"

namespace nimbrel {

MemoryPages::MemoryPages(WebKitWebView* view, Navigation& navigation)
    : view_(view), navigation_(navigation), watch_(std::uint64_t{WebProcessMemoryLimitMegabytes} << 20) {
    LookIn(MemoryWatch::LatestLook);
}

MemoryPages::~MemoryPages() {
    if (look_) g_source_remove(look_);
}

void MemoryPages::FindProcesses() {
    processes_.clear();
    for (const auto& [process, used] : ProcessorTimeBelow(::getpid(), WebProcessName)) processes_.push_back(process);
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

void MemoryPages::ProcessTerminated(WebKitWebProcessTerminationReason) { processes_.clear(); }

void MemoryPages::LookIn(double seconds) {
    look_ = g_timeout_add(static_cast<guint>(seconds * 1000), OnLook, this);
}

gboolean MemoryPages::OnLook(gpointer self) {
    auto* pages = static_cast<MemoryPages*>(self);
    pages->look_ = 0;
    pages->Look();
    return G_SOURCE_REMOVE;
}

void MemoryPages::Look() {
    std::uint64_t most = 0;
    std::erase_if(processes_, [&most](int process) {
        const auto held = ResidentBytes(process);
        if (held) most = std::max<std::uint64_t>(most, *held);
        return !held;
    });
    if (watch_.TooMuch(most)) {
        processes_.clear();
        const char* current = webkit_web_view_get_uri(view_);
        const std::string uri = current ? current : "";
        navigation_.EndPageProcess();
        if (!uri.empty()) navigation_.ShowFailure(uri, texts::PageOutOfMemory);
        most = 0;
    }
    LookIn(watch_.NextLook(most));
}

}  // namespace nimbrel
