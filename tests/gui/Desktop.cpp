#include "Desktop.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "Endpoints.h"

namespace nimbrel::testing {
namespace {

// Runs a program and gives its output, or nothing when it could not run.
std::string Output(std::vector<std::string> argv) {
    std::vector<char*> arguments;
    for (auto& word : argv) arguments.push_back(word.data());
    arguments.push_back(nullptr);
    g_autofree char* out = nullptr;
    if (!g_spawn_sync(nullptr, arguments.data(), nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL),
                      nullptr, nullptr, &out, nullptr, nullptr, nullptr))
        return {};
    return out ? out : "";
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    g_auto(GStrv) parts = g_strsplit(text.c_str(), "\n", -1);
    for (char** line = parts; *line; ++line)
        if (**line) lines.emplace_back(*line);
    return lines;
}

}  // namespace

const std::string Caption = "Nimbrel Ver. - " NIMBREL_TEST_VERSION;

ProgramCopy::ProgramCopy(const std::string& hostAndPort) : scratch_("desktop") {
    program_ = scratch_.Path() / "program";
    std::filesystem::create_directories(program_);
    std::filesystem::copy_file(NIMBREL_PROGRAM, program_ / "nimbrel");
    CopyLocalPages(program_);
    runtime_ = scratch_.Path() / "runtime";
    std::filesystem::create_directories(runtime_);
    std::filesystem::permissions(runtime_, std::filesystem::perms::owner_all);
    config_ = scratch_.Path() / "config";
    std::filesystem::create_directories(config_ / "nimbrel");
    std::ofstream settings(config_ / "nimbrel" / "endpoints.ini");
    settings << "[endpoints]\n";
    for (std::size_t i = 0; i < EndpointCount; ++i)
        settings << EndpointName(static_cast<Endpoint>(i)) << '=' << hostAndPort << '\n';
}

pid_t ProgramCopy::Launch(const std::vector<std::string>& environment) const {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
        for (const std::string& variable : environment) ::putenv(const_cast<char*>(variable.c_str()));
        const std::string program = (program_ / "nimbrel").string();
        ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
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
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pidField, command, state;
    return stat >> pidField >> command >> state && state != "Z";
}

void EndProgram(pid_t pid) {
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

bool OnX11() {
    const char* display = g_getenv("DISPLAY");
    const char* backend = g_getenv("GDK_BACKEND");
    if (!display || !*display) return false;
    if (backend && *backend) return g_str_has_prefix(backend, "x11");
    // GTK prefers Wayland where both are offered.
    return !g_getenv("WAYLAND_DISPLAY");
}

std::vector<x11::WindowId> WindowsOf(pid_t pid) {
    std::vector<x11::WindowId> windows;
    for (const auto& line : Lines(Output({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)})))
        windows.push_back(std::strtoul(line.c_str(), nullptr, 10));
    return windows;
}

std::optional<x11::WindowId> WaitForMainWindow(pid_t pid) {
    if (!RunUntil([&] { return !IsRunning(pid) || x11::WindowsNamed(Caption).size() == 1; }, 30s))
        return std::nullopt;
    const auto windows = x11::WindowsNamed(Caption);
    if (windows.size() != 1) return std::nullopt;
    return windows.front();
}

bool HasState(x11::WindowId window, const std::string& atom) {
    for (const auto& state : x11::WindowState(window))
        if (state == atom) return true;
    return false;
}

void FocusForTyping(x11::WindowId window) {
    const std::string id = std::to_string(window);
    Output({"xdotool", "windowactivate", "--sync", id});
    Output({"xdotool", "windowfocus", "--sync", id});
    x11::PointerToCorner();
    RunFor(300ms);
}

void ClickInWebView(x11::WindowId window, int button) {
    const std::string id = std::to_string(window);
    int width = 0, height = 0;
    for (const auto& line : Lines(Output({"xdotool", "getwindowgeometry", "--shell", id}))) {
        if (line.starts_with("WIDTH=")) width = std::stoi(line.substr(6));
        if (line.starts_with("HEIGHT=")) height = std::stoi(line.substr(7));
    }
    Output({"xdotool", "mousemove", "--window", id, std::to_string(width / 2), std::to_string(height * 3 / 4)});
    RunFor(200ms);
    Output({"xdotool", "click", std::to_string(button)});
}

}  // namespace nimbrel::testing
