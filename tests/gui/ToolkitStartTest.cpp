// The toolkit's start sets up fontconfig on a thread of its own while the
// window's thread goes on into GTK's start. That thread reads the
// environment and the locale (fontconfig parses numbers with it), so nothing
// may write either meanwhile: a setenv beside a getenv can free the very
// list being read, and the program then crashed at about one start in a
// thousand on a busy machine; a setlocale beside a reader is the same race.
// Here fontconfig's set-up is held open for a while, the start goes on as
// the program's does, through a GtkApplication's run on a real display, and
// every write to the environment or the locale made meanwhile is caught.

#include <clocale>
#include <dlfcn.h>
#include <pthread.h>
#include <fontconfig/fontconfig.h>
#include <gtk/gtk.h>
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
std::atomic<bool> threadMadeBeforeSetUp{false};
std::atomic<int> fontSetUpsRunning{0};  // GTK's font map may set fontconfig up on a thread of its own too
std::mutex writesMutex;
std::vector<std::string> writesBeside;  // what was written while a set-up ran

void NoteWrite(const std::string& what) {
    if (!(threadMadeBeforeSetUp && !fontSetUpStarted) && fontSetUpsRunning == 0) return;
    const std::lock_guard lock(writesMutex);
    writesBeside.push_back(what);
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
    if (made == 0 && !fontSetUpStarted) threadMadeBeforeSetUp = true;
    return made;
}

extern "C" FcBool FcInit() {
    static auto* const real = Next<FcBool()>("FcInit");
    ++fontSetUpsRunning;
    fontSetUpStarted = true;
    // As long as the set-up takes on a machine busy with other work.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const FcBool done = real();
    --fontSetUpsRunning;
    return done;
}

extern "C" int setenv(const char* name, const char* value, int overwrite) {
    static auto* const real = Next<int(const char*, const char*, int)>("setenv");
    NoteWrite(std::string("setenv ") + name);
    return real(name, value, overwrite);
}

extern "C" int unsetenv(const char* name) {
    static auto* const real = Next<int(const char*)>("unsetenv");
    NoteWrite(std::string("unsetenv ") + name);
    return real(name);
}

extern "C" int putenv(char* text) {
    static auto* const real = Next<int(char*)>("putenv");
    NoteWrite(std::string("putenv ") + text);
    return real(text);
}

// Only a locale given is a write; a null one asks which is in force.
extern "C" char* setlocale(int category, const char* locale) noexcept {
    static auto* const real = Next<char*(int, const char*)>("setlocale");
    if (locale) {
        const std::string named = category == LC_ALL       ? "LC_ALL"
                                  : category == LC_CTYPE   ? "LC_CTYPE"
                                  : category == LC_NUMERIC ? "LC_NUMERIC"
                                                           : std::to_string(category);
        NoteWrite("setlocale(" + named + ", \"" + locale + "\")");
    }
    return real(category, locale);
}

namespace nimbrel::testing {
namespace {

void QuitOnActivate(GApplication* application, gpointer) { g_application_quit(application); }

TEST(ToolkitStart, NothingWritesTheEnvironmentOrTheLocaleWhileTheFontThreadReadsThem) {
    // None of the toolkit's choices made yet, so that each of them is written;
    // a cache directory that does not exist yet; and a locale of the user's.
    const ScratchDirectory scratch;
    for (const char* variable : {"GSK_RENDERER", "GDK_DISABLE", "GDK_DEBUG", "WEBKIT_DISABLE_DMABUF_RENDERER",
                                 "WEBKIT_WEB_RENDER_DEVICE_FILE"})
        ::unsetenv(variable);
    ::setenv("XDG_CACHE_HOME", (scratch.Path() / "cache").c_str(), 1);
    ::setenv("LC_ALL", "C.UTF-8", 1);

    // As the program starts: the preparation, then GTK's own start in the
    // application's run, while the font thread is still busy.
    PrepareToolkit();
    g_autoptr(GtkApplication) application =
        gtk_application_new("org.nimbrel.ToolkitStartTest", G_APPLICATION_NON_UNIQUE);
    g_signal_connect(application, "activate", G_CALLBACK(QuitOnActivate), nullptr);
    char name[] = "toolkit_start_tests";
    char* arguments[] = {name, nullptr};
    const int status = g_application_run(G_APPLICATION(application), 1, arguments);
    WaitForFontCache();

    EXPECT_EQ(status, 0) << "GTK did not start";
    EXPECT_TRUE(fontSetUpStarted) << "fontconfig was not set up";
    std::string writes;
    for (const auto& write : writesBeside) writes += "\n  " + write;
    EXPECT_TRUE(writesBeside.empty()) << "written while the font thread ran:" << writes;
    const char* renderer = std::getenv("GSK_RENDERER");
    EXPECT_STREQ(renderer ? renderer : "", "cairo") << "the toolkit's choices were not made";
    EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C.UTF-8") << "the user's locale was not taken";
    EXPECT_TRUE(std::filesystem::is_directory(scratch.Path() / "cache" / "fontconfig"));
}

}  // namespace
}  // namespace nimbrel::testing
