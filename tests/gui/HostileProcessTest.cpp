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

struct ProcessInfo {
    pid_t Parent = 0;
    std::string Name;
    char State = '?';
};

std::optional<ProcessInfo> Info(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return std::nullopt;
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 4 > line.size()) return std::nullopt;
    ProcessInfo info;
    info.Name = line.substr(open + 1, close - open - 1);
    info.State = line[close + 2];
    info.Parent = std::atoi(line.c_str() + close + 4);
    return info;
}

// The live processes below `ancestor` whose name is `name`.
std::set<pid_t> Descendants(pid_t ancestor, const std::string& name) {
    std::set<pid_t> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const pid_t pid = std::atoi(entry.path().filename().c_str());
        if (pid <= 0) continue;
        const auto info = Info(pid);
        if (!info || info->Name != name || info->State == 'Z') continue;
        for (pid_t up = info->Parent; up > 1;) {
            if (up == ancestor) {
                found.insert(pid);
                break;
            }
            const auto parent = Info(up);
            if (!parent) break;
            up = parent->Parent;
        }
    }
    return found;
}

bool Alive(pid_t pid, const std::string& name) {
    const auto info = Info(pid);
    return info && info->Name == name && info->State != 'Z';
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
    const std::set<pid_t> helpers = Descendants(pid, "WebKitWebProces");
    ASSERT_FALSE(helpers.empty()) << "no web process found";
    // The engine's sandbox makes the directories; where the machine cannot
    // make a sandbox (the display script then says so), there are none.
    const bool sandboxed = !std::getenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS");
    std::error_code noDirectory;
    if (sandboxed) {
        EXPECT_FALSE(std::filesystem::is_empty(runtime / ".flatpak", noDirectory))
            << "the engine made no directory to remove";
    }

    ::kill(pid, SIGTERM);  // as a logout closes it
    const auto status = WaitForExit(pid, 10s);
    EXPECT_EQ(status, 0) << "the program did not close";
    if (!status) {
        ::kill(pid, SIGKILL);
        WaitForExit(pid, 5s);
    }
    // Ended with the program: a second to be collected, never a spinning orphan.
    EXPECT_TRUE(RunUntil([&] {
        for (pid_t helper : helpers)
            if (Alive(helper, "WebKitWebProces")) return false;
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
