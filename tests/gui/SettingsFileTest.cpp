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

#include "Harness.h"

namespace nimbrel::testing {
namespace {

const std::string Caption = "Nimbrel Ver. - " NIMBREL_TEST_VERSION;
const std::string MessageTitle = "Nimbrel";

// The X windows whose name is exactly `name`.
std::vector<std::string> WindowsNamed(const std::string& name) {
    g_autofree char* escaped = g_regex_escape_string(name.c_str(), -1);
    const std::string pattern = "^" + std::string(escaped) + "$";
    const char* argv[] = {"xdotool", "search", "--onlyvisible", "--name", pattern.c_str(), nullptr};
    g_autofree char* out = nullptr;
    if (!g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr,
                      GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL), nullptr, nullptr, &out, nullptr,
                      nullptr, nullptr))
        return {};
    std::vector<std::string> ids;
    g_auto(GStrv) lines = g_strsplit(out, "\n", -1);
    for (char** line = lines; *line; ++line)
        if (**line) ids.emplace_back(*line);
    return ids;
}

void Xdotool(std::initializer_list<const char*> arguments) {
    std::vector<const char*> argv{"xdotool"};
    argv.insert(argv.end(), arguments);
    argv.push_back(nullptr);
    g_spawn_sync(nullptr, const_cast<char**>(argv.data()), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                 nullptr, nullptr, nullptr);
}

// The exit status once the process has ended (128 + the signal when a
// signal ended it), or nothing when it still runs.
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

// Waits for one visible window named `name`; gives up at once when the program has ended.
bool WaitForWindowNamed(pid_t pid, const std::string& name) {
    return RunUntil([&] { return !IsRunning(pid) || WindowsNamed(name).size() == 1; }, 30s) &&
           WindowsNamed(name).size() == 1;
}

// One copy of the program in a directory of its own, with its own runtime
// and settings directories; a named pipe, with no writer, stands where the
// settings file goes.
class Installation {
public:
    Installation() : scratch_("settings-file") {
        program_ = scratch_.Path() / "program";
        std::filesystem::create_directories(program_);
        std::filesystem::copy_file(NIMBREL_PROGRAM, program_ / "nimbrel");
        CopyLocalPages(program_);
        runtime_ = scratch_.Path() / "runtime";
        std::filesystem::create_directories(runtime_);
        std::filesystem::permissions(runtime_, std::filesystem::perms::owner_all);
        settings_ = scratch_.Path() / "config" / "nimbrel" / "endpoints.ini";
        std::filesystem::create_directories(settings_.parent_path());
        if (::mkfifo(settings_.c_str(), 0600) != 0) ADD_FAILURE() << "cannot make a named pipe";
    }

    pid_t Launch() const {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
            ::setenv("XDG_CONFIG_HOME", (scratch_.Path() / "config").c_str(), 1);
            const std::string program = (program_ / "nimbrel").string();
            ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return pid;
    }

    const std::filesystem::path& Settings() const { return settings_; }

private:
    ScratchDirectory scratch_;
    std::filesystem::path program_, runtime_, settings_;
};

// Ends a copy as a logout does; it must close cleanly. One that does not is killed.
void Stop(pid_t pid) {
    ::kill(pid, SIGTERM);
    const auto status = WaitForExit(pid, 10s);
    EXPECT_EQ(status, 0) << "the program did not close cleanly";
    if (!status) {
        ::kill(pid, SIGKILL);
        WaitForExit(pid, 5s);
    }
}

// The message about the settings file is closed with its OK button's key,
// as a person would; then the window stands alone.
void CloseTheMessage() {
    const auto ids = WindowsNamed(MessageTitle);
    ASSERT_EQ(ids.size(), 1u);
    Xdotool({"mousemove", "0", "0"});
    Xdotool({"windowactivate", "--sync", ids.front().c_str()});
    RunFor(300ms);
    Xdotool({"key", "Return"});
    EXPECT_TRUE(RunUntil([] { return WindowsNamed(MessageTitle).empty(); }, 10s)) << "the message stays";
}

// Had the pipe been opened to be read, the start would wait in open() for a
// writer that never comes, before any window, holding the single-copy lock:
// every later start would end at once, unseen.
TEST(SettingsFileTest, ANamedPipeNeitherHoldsTheStartNorTheLock) {
    const Installation installation;
    for (const char* copy : {"first", "next, after the first has ended"}) {
        SCOPED_TRACE(copy);
        const pid_t pid = installation.Launch();
        EXPECT_TRUE(WaitForWindowNamed(pid, MessageTitle)) << "no message about the settings file";
        if (WindowsNamed(MessageTitle).size() == 1) CloseTheMessage();
        EXPECT_TRUE(WaitForWindowNamed(pid, Caption)) << "no window";
        Stop(pid);
    }
    struct stat info {};
    ASSERT_EQ(::lstat(installation.Settings().c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the pipe is left as it was";
}

// A termination that comes at any moment of the start ends the program: by
// the default action before its handlers are in place, by closing the window
// after. Either way the next start is not refused.
TEST(SettingsFileTest, TerminationDuringTheStartEndsTheProgram) {
    const Installation installation;
    struct Moment {
        const char* Name;
        std::function<void(pid_t)> Wait;
    };
    const Moment moments[] = {
        {"at once", [](pid_t) {}},
        {"after 50 ms", [](pid_t) { g_usleep(50'000); }},
        {"after 100 ms", [](pid_t) { g_usleep(100'000); }},
        {"after 200 ms", [](pid_t) { g_usleep(200'000); }},
        {"when the message appears", [](pid_t pid) { WaitForWindowNamed(pid, MessageTitle); }},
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
    EXPECT_TRUE(WaitForWindowNamed(pid, MessageTitle)) << "a later start is refused";
    Stop(pid);
}

}  // namespace
}  // namespace nimbrel::testing
