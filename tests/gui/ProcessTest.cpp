// The program as a person starts it: its own process, its own application
// directory, found on the display by its caption.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>

#include "Display.h"
#include "Harness.h"

namespace nimbrel::testing {
namespace {

const std::string Caption = "Nimbrel Ver. - " NIMBREL_TEST_VERSION;

// The X windows whose name is exactly `name`.
std::vector<std::string> WindowsNamed(const std::string& name) {
    if (OnWayland()) return AccessibleWindowsNamed(name);
    g_autofree char* escaped = g_regex_escape_string(name.c_str(), -1);
    const std::string pattern = "^" + std::string(escaped) + "$";
    const char* argv[] = {"xdotool", "search", "--onlyvisible", "--name", pattern.c_str(), nullptr};
    g_autofree char* out = nullptr;
    if (!g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL),
                      nullptr, nullptr, &out, nullptr, nullptr, nullptr))
        return {};
    std::vector<std::string> ids;
    g_auto(GStrv) lines = g_strsplit(out, "\n", -1);
    for (char** line = lines; *line; ++line)
        if (**line) ids.emplace_back(*line);
    return ids;
}

void Xdotool(std::initializer_list<const char*> arguments) {
    if (OnWayland()) return WaylandXdotool(arguments);
    std::vector<const char*> argv{"xdotool"};
    argv.insert(argv.end(), arguments);
    argv.push_back(nullptr);
    g_spawn_sync(nullptr, const_cast<char**>(argv.data()), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                 nullptr, nullptr, nullptr);
}

// One copy of the program, installed in a directory of its own with the
// local pages beside it, with its own runtime and settings directories.
class Installation {
public:
    explicit Installation(const LoopbackServer& server, const std::string& extraSettings = {})
        : scratch_("process") {
        program_ = scratch_.Path() / "program";
        std::filesystem::create_directories(program_);
        std::filesystem::copy_file(NIMBREL_PROGRAM, program_ / "nimbrel");
        CopyLocalPages(program_);
        runtime_ = scratch_.Path() / "runtime";
        std::filesystem::create_directories(runtime_);
        std::filesystem::permissions(runtime_, std::filesystem::perms::owner_all);
        ShareDisplayWith(runtime_);
        WriteSettingsFor(server, scratch_.Path() / "config" / "nimbrel" / "endpoints.ini", extraSettings);
    }

    // Starts a copy, optionally through a wrapper command such as `unshare`.
    pid_t Launch(std::vector<std::string> wrapper = {}) const {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
            ::setenv("XDG_CONFIG_HOME", (scratch_.Path() / "config").c_str(), 1);
            wrapper.push_back((program_ / "nimbrel").string());
            std::vector<char*> argv;
            for (auto& word : wrapper) argv.push_back(word.data());
            argv.push_back(nullptr);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        return pid;
    }

    const std::filesystem::path& ProgramDirectory() const { return program_; }

private:
    ScratchDirectory scratch_;
    std::filesystem::path program_;
    std::filesystem::path runtime_;
};

// The exit status once the process has ended, or nothing when it is still running.
std::optional<int> WaitForExit(pid_t pid, std::chrono::milliseconds timeout) {
    int status = 0;
    std::optional<int> result;
    RunUntil([&] {
        if (::waitpid(pid, &status, WNOHANG) == pid) result = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return result.has_value();
    }, timeout);
    return result;
}

// Not yet ended: an ended child stays a zombie until it is waited for.
bool IsRunning(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pidField, command, state;
    return stat >> pidField >> command >> state && state != "Z";
}

// Waits for the program's window; gives up at once when the program has ended.
bool WaitForWindow(pid_t pid, const std::string& name = Caption) {
    return RunUntil([&] { return !IsRunning(pid) || WindowsNamed(name).size() == 1; }, 30s) &&
           WindowsNamed(name).size() == 1;
}

// Ends a copy that a test leaves running, as a logout does; it must close
// cleanly. One that does not end is killed.
void Stop(pid_t pid) {
    ::kill(pid, SIGTERM);
    const auto status = WaitForExit(pid, 10s);
    EXPECT_EQ(status, 0) << "the program did not close cleanly";
    if (!status) {
        ::kill(pid, SIGKILL);
        WaitForExit(pid, 5s);
    }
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
    EXPECT_TRUE(WindowsNamed("Nimbrel").empty()) << "no message at start";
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

// F10 opens the first menu; Right moves along the bar, Down through a menu.
TEST_F(ProcessTest, KeyboardChoiceFromTheMenuBarShowsTheProduct) {
    const Installation installation(server);
    const pid_t pid = installation.Launch();
    ASSERT_TRUE(WaitForWindow(pid));
    ASSERT_TRUE(server.WaitForRequest("/", 0, 30s));
    const std::string id = WindowsNamed(Caption).front();
    // Keys typed before a menu has opened are lost on a busy machine, as they
    // would be for a person typing ahead; such a try is closed and typed again.
    bool chosen = false;
    for (int attempt = 0; attempt < 3 && !chosen; ++attempt) {
        Xdotool({"windowfocus", "--sync", id.c_str()});
        RunFor(300ms);
        Xdotool({"key", "F10"});
        RunFor(500ms);
        // SateLilite, the fourth menu; its eighth item, "North America Infared Satellite".
        Xdotool({"key", "--delay", "150", "Right", "Right", "Right"});
        RunFor(300ms);
        Xdotool({"key", "--delay", "100", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Return"});
        chosen = server.WaitForRequest("/satellite_images/national.jpg", 0, 5s);
        if (!chosen) Xdotool({"key", "Escape", "Escape", "Escape"});
    }
    EXPECT_TRUE(chosen);
    EXPECT_TRUE(RunUntil([&] { return std::filesystem::exists(installation.ProgramDirectory() / "temp.htm"); }));
    Stop(pid);
}

TEST_F(ProcessTest, ClosingByTheWindowManagerRemovesTheImagePage) {
    const Installation installation(server);
    const auto page = installation.ProgramDirectory() / "temp.htm";
    std::ofstream(page) << "left by an earlier image page";
    const pid_t pid = installation.Launch();
    ASSERT_TRUE(WaitForWindow(pid));
    const std::string id = WindowsNamed(Caption).front();
    Xdotool({"windowactivate", "--sync", id.c_str()});
    Xdotool({"key", "--clearmodifiers", "alt+F4"});  // the window manager's close
    EXPECT_EQ(WaitForExit(pid, 15s), 0);
    EXPECT_FALSE(std::filesystem::exists(page));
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
TEST_F(ProcessTest, WithoutANetworkTheStartSaysNotConnected) {
    if (!g_find_program_in_path("unshare")) GTEST_SKIP() << "unshare is not installed";
    const Installation installation(server, "NwsWesternRegion=www.wrh.noaa.gov\n");
    const pid_t pid = installation.Launch({"unshare", "--net", "--"});
    const bool shown = RunUntil([] { return WindowsNamed("Nimbrel").size() == 1; }, 30s);
    if (!shown && WaitForExit(pid, 0ms) == 1) GTEST_SKIP() << "no network namespace can be made here";
    EXPECT_TRUE(shown) << "no \"Not connected to the Internet\" message";
    EXPECT_TRUE(WaitForWindow(pid))
        << "the window runs on behind the message";
    Stop(pid);
}

}  // namespace
}  // namespace nimbrel::testing
