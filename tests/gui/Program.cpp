#include "Program.h"

#include "Desktop.h"
#include "Display.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iostream>

namespace nimbrel::testing {

Installation::Installation() : scratch_("process") {
    program_ = scratch_.Path() / "program";
    std::filesystem::create_directories(program_);
    std::filesystem::copy_file(NIMBREL_PROGRAM, program_ / "nimbrel");
    CopyLocalPages(program_);
    runtime_ = scratch_.Path() / "runtime";
    std::filesystem::create_directories(runtime_);
    std::filesystem::permissions(runtime_, std::filesystem::perms::owner_all);
    ShareDisplayWith(runtime_);
    std::filesystem::create_directories(SettingsFile().parent_path());
    std::filesystem::create_directories(UpdateDirectory());
}

Installation::Installation(const LoopbackServer& server, const std::string& extraSettings) : Installation() {
    WriteSettingsFor(server, SettingsFile(), extraSettings);
}

Installation::Installation(const std::string& hostAndPort) : Installation() {
    WriteSettingsFor(hostAndPort, SettingsFile());
}

std::filesystem::path Installation::SettingsFile() const {
    return scratch_.Path() / "config" / "nimbrel" / "endpoints.ini";
}

std::filesystem::path Installation::UpdateDirectory() const {
    return scratch_.Path() / "system-config" / "nimbrel";
}

std::filesystem::path Installation::StateFile() const {
    return scratch_.Path() / "state" / "nimbrel" / "state.ini";
}

pid_t Installation::Launch(std::vector<std::string> wrapper, const std::vector<std::string>& environment) const {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (scratch_.Path() / "config").c_str(), 1);
        // Not the system's own /etc/xdg, where an installed package keeps its update.
        ::setenv("XDG_CONFIG_DIRS", UpdateDirectory().parent_path().c_str(), 1);
        // Each copy keeps its zoom level for itself, across its own runs.
        ::setenv("XDG_STATE_HOME", (scratch_.Path() / "state").c_str(), 1);
        for (const std::string& variable : environment) ::putenv(const_cast<char*>(variable.c_str()));
        wrapper.push_back((program_ / "nimbrel").string());
        std::vector<char*> argv;
        for (auto& word : wrapper) argv.push_back(word.data());
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

std::optional<int> WaitForExit(pid_t pid, std::chrono::milliseconds timeout) {
    int status = 0;
    std::optional<int> result;
    RunUntil([&] {
        if (::waitpid(pid, &status, WNOHANG) == pid)
            result = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return result.has_value();
    }, timeout);
    return result;
}

bool IsRunning(pid_t pid) {
    const auto stat = ReadProcessStat(pid);
    return stat && stat->State != 'Z';
}

std::optional<x11::WindowId> WaitForWindow(pid_t pid, const std::string& name) {
    // One look decides: asked twice, the display may answer differently.
    std::vector<x11::WindowId> windows;
    bool running = true;
    RunUntil([&] {
        running = IsRunning(pid);
        windows = running ? x11::WindowsNamed(name) : std::vector<x11::WindowId>{};
        return !running || windows.size() == 1;
    }, 30s);
    if (running && windows.size() == 1) return windows.front();
    if (!running) {
        siginfo_t ended{};  // looked at, not reaped: the caller still waits for it
        ::waitid(P_PID, pid, &ended, WEXITED | WNOHANG | WNOWAIT);
        std::cerr << "no window \"" << name << "\": the program ended first ("
                  << (ended.si_code == CLD_EXITED ? "status " : "signal ") << ended.si_status << ")\n";
    } else {
        std::cerr << "no window \"" << name << "\" after 30 s: " << windows.size() << " named so\n";
    }
    return std::nullopt;
}

x11::WindowId WaitUntilReadyForInput(pid_t pid, const LoopbackServer& server) {
    const auto found = WaitForWindow(pid);
    EXPECT_TRUE(found) << "no window";
    if (!found) return 0;
    const x11::WindowId window = *found;
    EXPECT_TRUE(server.WaitForRequest("/", 0, 30s)) << "the start page was never asked for";
    if (!ReadyForTyping(window)) {
        ADD_FAILURE() << "the window has no focus at start";
        return 0;
    }
    return window;
}

std::map<pid_t, ProcessStat> Descendants(pid_t ancestor) {
    std::map<pid_t, ProcessStat> all;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const pid_t pid = std::atoi(entry.path().filename().c_str());
        if (pid <= 0) continue;
        if (auto stat = ReadProcessStat(pid)) all.emplace(pid, std::move(*stat));
    }
    std::map<pid_t, ProcessStat> below;
    for (const auto& [pid, stat] : all) {
        // Up the parents, as far as they are known; a chain is never longer than the list.
        pid_t up = stat.Parent;
        for (std::size_t depth = 0; up > 1 && up != ancestor && depth < all.size(); ++depth) {
            const auto parent = all.find(up);
            up = parent == all.end() ? 0 : parent->second.Parent;
        }
        if (up == ancestor && pid != ancestor) below.emplace(pid, stat);
    }
    return below;
}

x11::WindowId WaitForMessageBox() {
    x11::WindowId box = 0;
    RunUntil([&] {
        const auto boxes = x11::WindowsNamed(MessageTitle);
        box = boxes.size() == 1 && x11::IsSeenOnTop(boxes.front()) ? boxes.front() : 0;
        return box != 0;
    }, 30s);
    return box;
}

void Stop(pid_t pid) {
    if (const auto status = WaitForExit(pid, 0ms)) {
        EXPECT_EQ(status, 0) << "the program ended by itself";
        return;
    }
    ::kill(pid, SIGTERM);
    const auto status = WaitForExit(pid, 10s);
    EXPECT_EQ(status, 0) << "the program did not close cleanly";
    if (!status) {
        ::kill(pid, SIGKILL);
        WaitForExit(pid, 5s);
    }
}

}  // namespace nimbrel::testing
