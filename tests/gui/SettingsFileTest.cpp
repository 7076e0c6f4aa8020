// The program as a person starts it, with something at the settings file's
// place that is not a settings file: the start must go on, say so, and end
// when it is told to.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <optional>

#include "Catalogue.h"
#include "Harness.h"
#include "LoopbackServer.h"
#include "Program.h"

namespace nimbrel::testing {
namespace {

using x11::WindowsNamed;

// A named pipe, with no writer, stands where the settings file goes. The
// start page, in the product settings beside it, is on a server on loopback:
// the built-in one is on the public web, which the program would ask for, or,
// where the system reports no network, refuse with a notice of its own.
class PipeForSettings : public Installation {
public:
    PipeForSettings() {
        if (::mkfifo(SettingsFile().c_str(), 0600) != 0) ADD_FAILURE() << "cannot make a named pipe";
        std::ofstream(SettingsFile().parent_path() / "products.ini")
            << "[products]\n" << StartEntryName << '=' << server.Uri("/") << '\n';
    }

    LoopbackServer server;
};

// The message about the settings file is closed with its OK button's key,
// as a person would; then the window stands alone.
void CloseTheMessage() {
    const auto ids = WindowsNamed(MessageTitle);
    ASSERT_EQ(ids.size(), 1u);
    ASSERT_TRUE(RunUntil([&] { return x11::IsSeenOnTop(ids.front()); })) << "the message is not seen on top";
    x11::PointerToCorner();
    x11::Type({"Return"});
    EXPECT_TRUE(RunUntil([] { return WindowsNamed(MessageTitle).empty(); }, 10s)) << "the message stays";
}

// Had the pipe been opened to be read, the start would wait in open() for a
// writer that never comes, before any window, holding the single-copy lock:
// every later start would end at once, unseen.
TEST(SettingsFileTest, ANamedPipeNeitherHoldsTheStartNorTheLock) {
    const PipeForSettings installation;
    for (const char* copy : {"first", "next, after the first has ended"}) {
        SCOPED_TRACE(copy);
        const pid_t pid = installation.Launch();
        EXPECT_TRUE(WaitForWindow(pid, MessageTitle)) << "no message about the settings file";
        if (WindowsNamed(MessageTitle).size() == 1) CloseTheMessage();
        EXPECT_TRUE(WaitForWindow(pid, Caption)) << "no window";
        Stop(pid);
    }
    struct stat info {};
    ASSERT_EQ(::lstat(installation.SettingsFile().c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the pipe is left as it was";
}

// A termination that comes at any moment of the start ends the program: by
// the default action before its handlers are in place, by closing the window
// after. Either way the next start is not refused.
TEST(SettingsFileTest, TerminationDuringTheStartEndsTheProgram) {
    const PipeForSettings installation;
    struct Moment {
        const char* Name;
        std::function<void(pid_t)> Wait;
    };
    const Moment moments[] = {
        {"at once", [](pid_t) {}},
        {"after 50 ms", [](pid_t) { g_usleep(50'000); }},
        {"after 100 ms", [](pid_t) { g_usleep(100'000); }},
        {"after 200 ms", [](pid_t) { g_usleep(200'000); }},
        {"when the message appears", [](pid_t pid) { WaitForWindow(pid, MessageTitle); }},
    };
    for (const Moment& moment : moments) {
        SCOPED_TRACE(moment.Name);
        const pid_t pid = installation.Launch();
        moment.Wait(pid);
        ::kill(pid, SIGTERM);
        const auto status = WaitForExit(pid, 10s);
        EXPECT_TRUE(status == 0 || status == 128 + SIGTERM) << (status ? *status : -1);
        if (!status) {
            ::kill(pid, SIGKILL);
            WaitForExit(pid, 5s);
        }
    }
    const pid_t pid = installation.Launch();
    EXPECT_TRUE(WaitForWindow(pid, MessageTitle)) << "a later start is refused";
    Stop(pid);
}

}  // namespace
}  // namespace nimbrel::testing
