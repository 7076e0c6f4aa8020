// The toolkit's start sets up fontconfig on a thread of its own while the
// window's thread goes on. That thread reads the environment, so nothing may
// write it meanwhile: a setenv beside a getenv can free the very list being
// read, and the program then crashed at about one start in a thousand on a
// busy machine. Here fontconfig's set-up is held open for a while, and
// every write to the environment made during it is caught.

#include <dlfcn.h>
#include <pthread.h>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ScratchDirectory.h"
#include "Toolkit.h"

namespace {

std::atomic<bool> fontSetUpStarted{false};
std::atomic<bool> fontSetUpRunning{false};
std::mutex writesMutex;
std::vector<std::string> writesBeside;  // names written while the set-up ran

void NoteWrite(const char* name) {
    if (!fontSetUpRunning) return;
    const std::lock_guard lock(writesMutex);
    writesBeside.emplace_back(name ? name : "?");
}

template <typename Function>
Function* Next(const char* name) {
    return reinterpret_cast<Function*>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

// These stand in for the C library's and fontconfig's own, and pass on to
// them. The set-up counts from the thread's making: a new thread may start
// at once or only after the window's thread has gone on for a while.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                              void* argument) {
    static auto* const real = Next<int(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)>("pthread_create");
    const int made = real(thread, attributes, start, argument);
    if (made == 0 && !fontSetUpStarted) fontSetUpRunning = true;
    return made;
}

extern "C" FcBool FcInit() {
    static auto* const real = Next<FcBool()>("FcInit");
    fontSetUpStarted = true;
    fontSetUpRunning = true;
    // As long as the set-up takes on a machine busy with other work.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const FcBool done = real();
    fontSetUpRunning = false;
    return done;
}

extern "C" int setenv(const char* name, const char* value, int overwrite) {
    static auto* const real = Next<int(const char*, const char*, int)>("setenv");
    NoteWrite(name);
    return real(name, value, overwrite);
}

extern "C" int unsetenv(const char* name) {
    static auto* const real = Next<int(const char*)>("unsetenv");
    NoteWrite(name);
    return real(name);
}

extern "C" int putenv(char* text) {
    static auto* const real = Next<int(char*)>("putenv");
    NoteWrite(text);
    return real(text);
}

namespace nimbrel::testing {
namespace {

TEST(ToolkitStart, NothingWritesTheEnvironmentWhileTheFontThreadReadsIt) {
    // None of the toolkit's choices made yet, so that each of them is written;
    // and a cache directory that does not exist yet.
    const ScratchDirectory scratch;
    for (const char* variable : {"GSK_RENDERER", "GDK_DISABLE", "GDK_DEBUG", "WEBKIT_DISABLE_DMABUF_RENDERER",
                                 "WEBKIT_WEB_RENDER_DEVICE_FILE"})
        ::unsetenv(variable);
    ::setenv("XDG_CACHE_HOME", (scratch.Path() / "cache").c_str(), 1);

    PrepareToolkit();
    WaitForFontCache();

    EXPECT_TRUE(fontSetUpStarted) << "fontconfig was not set up";
    std::string names;
    for (const auto& name : writesBeside) names += " " + name;
    EXPECT_TRUE(writesBeside.empty()) << "written while the font thread ran:" << names;
    const char* renderer = std::getenv("GSK_RENDERER");
    EXPECT_STREQ(renderer ? renderer : "", "cairo") << "the toolkit's choices were not made";
    EXPECT_TRUE(std::filesystem::is_directory(scratch.Path() / "cache" / "fontconfig"));
}

}  // namespace
}  // namespace nimbrel::testing
