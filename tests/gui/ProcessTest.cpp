// The program as a person starts and uses it, checked from the display.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>

#include "Desktop.h"

namespace nimbrel::testing {
namespace {

using x11::WindowId;
using x11::WindowsNamed;

bool OnPath(const char* program) {
    g_autofree char* found = g_find_program_in_path(program);
    return found != nullptr;
}

class ProcessTest : public ::testing::Test {
protected:
    LoopbackServer server;
};

TEST_F(ProcessTest, StartShowsTheCaptionAndTheWesternRegionHome) {
    const Installation installation(server);
    const pid_t pid = installation.Launch();
    EXPECT_TRUE(server.WaitForRequest("/", 0, 30s));
    EXPECT_TRUE(WaitForWindow(pid));
    EXPECT_TRUE(WindowsNamed(MessageTitle).empty()) << "no message at start";
    ::kill(pid, SIGTERM);
    EXPECT_EQ(WaitForExit(pid, 15s), 0);
}

TEST_F(ProcessTest, SecondCopyEndsAtOnceAndTheFirstStays) {
    const Installation installation(server);
    const pid_t first = installation.Launch();
    ASSERT_TRUE(WaitForWindow(first));
    ASSERT_TRUE(server.WaitForRequest("/", 0, 30s));
    const auto requests = server.Requests().size();

    const pid_t second = installation.Launch();
    EXPECT_EQ(WaitForExit(second, 5s), 0);
    RunFor(500ms);
    EXPECT_EQ(WindowsNamed(Caption).size(), 1u);
    EXPECT_EQ(server.Requests().size(), requests) << "the second copy must not navigate";
    EXPECT_TRUE(IsRunning(first)) << "the first copy was disturbed";
    Stop(first);
}

// Each path is typed once, at a person's pace, on the very first opening of
// the bar after start: F10 opens Graphical with its first item focused.
TEST_F(ProcessTest, KeyPathsChooseOnTheFirstOpeningOfTheBar) {
    struct Case {
        const char* Meaning;
        std::function<void()> Keys;
        const char* Request;
    };
    const Case cases[] = {
        {"F10 Return: Weather Warnings", [] { x11::Type({"F10", "Return"}); }, "/"},
        {"F10 Down Return: Mesoscale Discussions", [] { x11::Type({"F10", "Down", "Return"}); },
         "/products/md/validmd.gif"},
        {"F10 Right x3, Down x7, Return: North America Infared Satellite",
         [] { x11::Type(NorthAmericaInfraredKeys); }, NorthAmericaInfraredImage.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Meaning);
        LoopbackServer caseServer;
        const Installation installation(caseServer);
        const pid_t pid = installation.Launch();
        ASSERT_NE(WaitUntilReadyForInput(pid, caseServer), 0u);
        const int before = caseServer.Count(c.Request);
        c.Keys();
        EXPECT_TRUE(caseServer.WaitForRequest(c.Request, before, 10s)) << "the key path chose nothing";
        Stop(pid);
    }
}

TEST_F(ProcessTest, ClosingByTheWindowManagerLeavesAPageThisCopyDidNotWrite) {
    const Installation installation(server);
    const auto page = installation.ProgramDirectory() / "temp.htm";
    std::ofstream(page) << "left by an earlier image page";
    const pid_t pid = installation.Launch();
    ASSERT_NE(WaitUntilReadyForInput(pid, server), 0u);
    x11::Type({"alt+F4"});  // the window manager's close
    EXPECT_EQ(WaitForExit(pid, 15s), 0);
    EXPECT_TRUE(std::filesystem::exists(page)) << "close removes only the page this copy wrote";
    EXPECT_TRUE(std::filesystem::exists(installation.ProgramDirectory() / "DroughtWatch.htm"));
}

TEST_F(ProcessTest, TerminationClosesQuietlyWithoutAnImagePage) {
    const Installation installation(server);
    const pid_t pid = installation.Launch();
    ASSERT_TRUE(WaitForWindow(pid));
    ::kill(pid, SIGTERM);
    EXPECT_EQ(WaitForExit(pid, 15s), 0);
    EXPECT_FALSE(std::filesystem::exists(installation.ProgramDirectory() / "temp.htm"));
}

// A network namespace of its own holds nothing but an unconfigured loopback,
// so the system reports no network: the start page is refused and said so.
// The box comes first and alone; the window follows its OK and answers keys.
TEST_F(ProcessTest, WithoutANetworkTheNoticeIsSeenFirstAndTheWindowWorksAfterIt) {
    if (!OnPath("unshare")) GTEST_SKIP() << "unshare is not installed";
    const Installation installation(server, "NwsWesternRegion=www.wrh.noaa.gov\n");
    const pid_t pid = installation.Launch({"unshare", "--net", "--"});
    const WindowId box = WaitForMessageBox();
    if (!box && WaitForExit(pid, 0ms) == 1) GTEST_SKIP() << "no network namespace can be made here";
    ASSERT_NE(box, 0u) << "no \"Not connected to the Internet\" box seen on top with the focus";
    EXPECT_TRUE(WindowsNamed(Caption).empty()) << "the window is shown only once the box is closed";

    x11::PointerToCorner();
    x11::Type({"Return"});
    ASSERT_TRUE(WaitForWindow(pid)) << "no window after the box";
    const WindowId window = WindowsNamed(Caption).front();
    EXPECT_TRUE(RunUntil([&] { return x11::IsSeenOnTop(window); })) << "the window has no focus after the box";
    EXPECT_TRUE(RunUntil([&] { return HasState(window, "_NET_WM_STATE_MAXIMIZED_VERT"); }))
        << "the window is not shown maximized";
    EXPECT_TRUE(WindowsNamed(MessageTitle).empty());

    // An image page needs no network to be written and opened.
    x11::Type(NorthAmericaInfraredKeys);
    EXPECT_TRUE(RunUntil([&] { return std::filesystem::exists(installation.ProgramDirectory() / "temp.htm"); }))
        << "the window's menus do not answer after the box";
    Stop(pid);
}

// The offline notice and the settings message: one after the other, each
// seen on top with the focus, never stacked unseen. The notice comes before
// the window; the settings message stands over the window, mapped beneath it.
TEST_F(ProcessTest, StartMessagesComeOneAfterTheOther) {
    if (!OnPath("unshare")) GTEST_SKIP() << "unshare is not installed";
    const Installation installation(server, "NwsWesternRegion=www.wrh.noaa.gov\nGoes=bad host\n");
    const pid_t pid = installation.Launch({"unshare", "--net", "--"});
    const WindowId notice = WaitForMessageBox();
    if (!notice && WaitForExit(pid, 0ms) == 1) GTEST_SKIP() << "no network namespace can be made here";
    ASSERT_NE(notice, 0u) << "the notice is not seen on top with the focus";
    EXPECT_TRUE(WindowsNamed(Caption).empty()) << "the window came before the notice";
    x11::PointerToCorner();
    x11::Type({"Return"});
    ASSERT_TRUE(RunUntil([&] { return !x11::IsViewable(notice); }));
    ASSERT_TRUE(WaitForWindow(pid));
    const WindowId settings = WaitForMessageBox();
    ASSERT_NE(settings, 0u) << "the settings message did not follow the notice, over the window";
    EXPECT_NE(notice, settings);
    EXPECT_TRUE(x11::IsViewable(WindowsNamed(Caption).front()));
    x11::Type({"Return"});
    EXPECT_TRUE(RunUntil([&] { return x11::IsSeenOnTop(WindowsNamed(Caption).front()); }));
    Stop(pid);
}

// A monitor that starts unattended with a bad settings line shows its
// weather all the same: the window is up, maximized, with its page asked
// for, and the message stands over it, above it in the stacking, with the
// focus. After OK the window answers keys.
TEST_F(ProcessTest, SettingsProblemsAtStartAreSeenOverTheWindowAndTheWindowWorksAfterThem) {
    const Installation installation(server, "Goes=bad host\n");
    const pid_t pid = installation.Launch();
    const WindowId box = WaitForMessageBox();
    ASSERT_NE(box, 0u) << "the settings message is not seen on top with the focus";
    ASSERT_EQ(WindowsNamed(Caption).size(), 1u) << "the window is not mapped under the message";
    const WindowId window = WindowsNamed(Caption).front();
    EXPECT_TRUE(x11::IsViewable(window));
    EXPECT_TRUE(RunUntil([&] { return HasState(window, "_NET_WM_STATE_MAXIMIZED_VERT"); }));
    EXPECT_TRUE(server.WaitForRequest("/", 0, 15s)) << "the page was not asked for while the message is up";
    EXPECT_EQ(WindowsNamed(MessageTitle), std::vector<WindowId>{box});
    const auto stacking = x11::Stacking();
    EXPECT_GT(std::find(stacking.begin(), stacking.end(), box) - stacking.begin(),
              std::find(stacking.begin(), stacking.end(), window) - stacking.begin());
    EXPECT_TRUE(x11::IsSeenOnTop(box));
    x11::PointerToCorner();
    x11::Type({"Return"});
    ASSERT_TRUE(RunUntil([&] { return x11::IsSeenOnTop(window); })) << "the window has no focus after the box";
    const int before = server.Count("/");
    x11::Type({"F10", "Return"});
    EXPECT_TRUE(server.WaitForRequest("/", before, 10s)) << "the window's menus do not answer after the box";
    Stop(pid);
}

// A box raised by a menu choice stands over the window, modal, with the
// focus; after its OK the window takes keys again.
TEST_F(ProcessTest, AMessageFromAMenuChoiceIsSeenOverTheWindow) {
    const Installation installation(server);
    const auto page = installation.ProgramDirectory() / "temp.htm";
    std::filesystem::create_directory(page);  // the image page cannot be written
    const pid_t pid = installation.Launch();
    const WindowId window = WaitUntilReadyForInput(pid, server);
    ASSERT_NE(window, 0u);
    x11::Type(NorthAmericaInfraredKeys);
    const WindowId box = WaitForMessageBox();
    ASSERT_NE(box, 0u) << "the write error is not seen on top with the focus";
    const auto stacking = x11::Stacking();
    EXPECT_GT(std::find(stacking.begin(), stacking.end(), box) - stacking.begin(),
              std::find(stacking.begin(), stacking.end(), window) - stacking.begin());

    x11::Type({"Return"});
    ASSERT_TRUE(RunUntil([&] { return x11::IsSeenOnTop(window); })) << "the focus did not come back";
    std::filesystem::remove(page);
    x11::Type(NorthAmericaInfraredKeys);
    EXPECT_TRUE(RunUntil([&] { return std::filesystem::is_regular_file(page); }))
        << "the window does not answer after the box";
    Stop(pid);
}

}  // namespace
}  // namespace nimbrel::testing
