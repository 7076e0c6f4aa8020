// The program as a person starts it, left on a page whose script spins:
// closing it ends every helper process with it and leaves no directory of
// theirs behind.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>

#include "Endpoints.h"
#include "Harness.h"
#include "Program.h"

namespace nimbrel::testing {
namespace {

// The live web processes below `ancestor`.
std::set<pid_t> WebProcessesBelow(pid_t ancestor) {
    std::set<pid_t> found;
    for (const auto& [pid, stat] : Descendants(ancestor))
        if (stat.Name == WebProcessName && stat.State != 'Z') found.insert(pid);
    return found;
}

bool Alive(pid_t pid) {
    const auto stat = ReadProcessStat(pid);
    return stat && stat->Name == WebProcessName && stat->State != 'Z';
}

TEST(HostileProcessTest, ClosingOnASpinningPageEndsEveryHelperAndLeavesNoDirectory) {
    LoopbackServer server;
    server.On("/", LoopbackServer::Page("<!DOCTYPE html><title>Spinning</title>"
                                       "<script>setTimeout(function () { for (;;) {} }, 100);</script>"));
    const Installation installation(server);
    const auto& program = installation.ProgramDirectory();
    const auto& runtime = installation.RuntimeDirectory();
    const pid_t pid = installation.Launch();
    ASSERT_TRUE(server.WaitForRequest("/", 0, 30s));
    ASSERT_TRUE(WaitForWindow(pid));
    RunFor(2s);  // the page spins by now
    const std::set<pid_t> helpers = WebProcessesBelow(pid);
    ASSERT_FALSE(helpers.empty()) << "no web process found";
    // The engine's sandbox makes the directories; where the machine cannot
    // make a sandbox (the display script then says so), there are none.
    const bool sandboxed = !std::getenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS");
    std::error_code noDirectory;
    if (sandboxed) {
        EXPECT_FALSE(std::filesystem::is_empty(runtime / ".flatpak", noDirectory))
            << "the engine made no directory to remove";
    }

    Stop(pid);  // as a logout closes it
    // Ended with the program: a second to be collected, never a spinning orphan.
    EXPECT_TRUE(RunUntil([&] {
        for (pid_t helper : helpers)
            if (Alive(helper)) return false;
        return true;
    }, 1s)) << "a web process outlived the program";

    std::vector<std::string> left;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(runtime / ".flatpak", error))
        if (entry.path().filename().string().starts_with("webkit-" + std::to_string(pid) + "-"))
            left.push_back(entry.path().filename().string());
    EXPECT_TRUE(left.empty()) << left.size() << " directories left, the first " << left.front();
    EXPECT_FALSE(std::filesystem::exists(program / "temp.htm"));
}

}  // namespace
}  // namespace nimbrel::testing
