// The program left to run for days: what may stand in the way of its lock,
// directories others may write, a copy that was killed, the signals a
// desktop or a person may send, and a session bus that has gone.

#include <gtest/gtest.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Display.h"
#include "Harness.h"
#include "Program.h"
#include "ReadFile.h"

namespace nimbrel::testing {
namespace {

namespace fs = std::filesystem;

constexpr uid_t Nobody = 65534;
constexpr gid_t NoGroup = 65534;

// The engine's own signal, which the program leaves to it.
int EngineSignal() { return SIGRTMAX - 3; }

std::vector<std::string> WebkitDirectories(const fs::path& runtime, pid_t owner) {
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(runtime / ".flatpak", error))
        if (entry.path().filename().string().starts_with("webkit-" + std::to_string(owner) + "-"))
            found.push_back(entry.path().filename().string());
    return found;
}

bool Sandboxed() { return !std::getenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"); }

// A copy that a failed check leaves running is ended with the test.
struct EndsWithTheTest {
    std::vector<pid_t> Pids;
    ~EndsWithTheTest() {
        for (pid_t pid : Pids) {
            if (::waitpid(pid, nullptr, WNOHANG) != 0) continue;
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

// Runs copies as `nobody`, in a scratch tree of nobody's own; X11 only, where
// any local user may reach the display.
struct AsNobody {
    std::vector<std::string> Wrapper;
    std::vector<std::string> Environment;

    AsNobody(const Installation& installation, const std::string& groups = "") {
        const fs::path scratch = installation.ProgramDirectory().parent_path();
        for (const char* directory : {"home", "cache"}) fs::create_directories(scratch / directory);
        for (const auto& entry : fs::recursive_directory_iterator(scratch))
            EXPECT_EQ(::lchown(entry.path().c_str(), Nobody, NoGroup), 0) << entry.path();
        EXPECT_EQ(::chown(scratch.c_str(), Nobody, NoGroup), 0);
        Wrapper = {"setpriv", "--reuid=" + std::to_string(Nobody), "--regid=" + std::to_string(NoGroup)};
        Wrapper.push_back(groups.empty() ? "--clear-groups" : "--groups=" + groups);
        Environment = {"HOME=" + (scratch / "home").string(), "XDG_CACHE_HOME=" + (scratch / "cache").string(),
                       "XDG_DATA_HOME=" + (scratch / "home").string()};
    }
};

class UnattendedProcessTest : public ::testing::Test {
protected:
    LoopbackServer server;
};

// Whatever stands where the lock goes, a second copy ends at once and the
// first stays alone: the two never share the image page. Run as `nobody`
// when the tests run as root, for whom no file is read-only.
TEST_F(UnattendedProcessTest, ASecondCopyEndsWhateverStandsInTheLocksPlace) {
    struct Case {
        const char* Name;
        bool NeedsRoot;
        // Plants the obstacle; may add to the copies' environment.
        std::function<void(const Installation&, const fs::path& scratch, std::vector<std::string>& environment)> Plant;
    };
    const Case cases[] = {
        {"a link at the lock's place", false,
         [](const Installation& copy, const fs::path& scratch, std::vector<std::string>&) {
             fs::create_directories(copy.RuntimeDirectory() / "nimbrel");
             ::chmod((copy.RuntimeDirectory() / "nimbrel").c_str(), 0700);
             std::ofstream(scratch / "elsewhere") << "";
             fs::create_symlink(scratch / "elsewhere", copy.RuntimeDirectory() / "nimbrel" / "nimbrel.lock");
             fs::create_symlink(scratch / "elsewhere", copy.RuntimeDirectory() / "nimbrel.lock");
         }},
        {"the user's own lock made read-only", false,
         [](const Installation& copy, const fs::path&, std::vector<std::string>&) {
             fs::create_directories(copy.RuntimeDirectory() / "nimbrel");
             ::chmod((copy.RuntimeDirectory() / "nimbrel").c_str(), 0700);
             for (const fs::path& lock : {copy.RuntimeDirectory() / "nimbrel" / "nimbrel.lock",
                                          copy.RuntimeDirectory() / "nimbrel.lock"}) {
                 std::ofstream(lock) << "";
                 ::chmod(lock.c_str(), 0400);
             }
         }},
        {"no runtime directory, another user's lock made first in the temporary directory", true,
         [](const Installation&, const fs::path& scratch, std::vector<std::string>& environment) {
             const fs::path temporary = scratch / "tmp";
             fs::create_directories(temporary);
             ::chmod(scratch.c_str(), 0755);
             ::chmod(temporary.c_str(), 01777);
             // Made by root, for the person `nobody`.
             std::ofstream(temporary / ("nimbrel-" + std::to_string(Nobody) + ".lock")) << "";
             environment = {"XDG_RUNTIME_DIR=", "TMPDIR=" + temporary.string()};
         }},
    };
    const bool root = ::geteuid() == 0;
    if (root && OnWayland()) GTEST_SKIP() << "another user cannot reach this display";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.NeedsRoot && !root) continue;  // another user's file needs root to make
        LoopbackServer caseServer;
        const Installation installation(caseServer);
        const ScratchDirectory scratch("lock");
        std::vector<std::string> environment, wrapper;
        c.Plant(installation, scratch.Path(), environment);
        if (root) {
            const AsNobody nobody(installation);
            wrapper = nobody.Wrapper;
            environment.insert(environment.end(), nobody.Environment.begin(), nobody.Environment.end());
        }

        const pid_t first = installation.Launch(wrapper, environment);
        EndsWithTheTest guard{{first}};
        ASSERT_TRUE(WaitForWindow(first)) << "the first copy did not start";
        ASSERT_TRUE(caseServer.WaitForRequest("/", 0, 30s));
        const pid_t second = installation.Launch(wrapper, environment);
        guard.Pids.push_back(second);
        EXPECT_EQ(WaitForExit(second, 10s), 0) << "the second copy did not end at once";
        RunFor(1s);
        EXPECT_EQ(x11::WindowsNamed(Caption).size(), 1u) << "two copies run";
        EXPECT_TRUE(IsRunning(first)) << "the first copy was disturbed";
        Stop(first);
    }
}

// No lock can be had (a directory stands where it goes): a box says so and
// names the file, no window starts, and its OK ends the program with 1.
TEST_F(UnattendedProcessTest, WithoutALockAMessageSaysWhyAndNoWindowStarts) {
    const Installation installation(server);
    for (const fs::path& lock : {installation.RuntimeDirectory() / "nimbrel" / "nimbrel.lock",
                                 installation.RuntimeDirectory() / "nimbrel.lock"})
        fs::create_directories(lock / "in the way");
    ::chmod((installation.RuntimeDirectory() / "nimbrel").c_str(), 0700);
    const pid_t pid = installation.Launch();
    EndsWithTheTest guard{{pid}};
    const x11::WindowId box = WaitForMessageBox();
    ASSERT_NE(box, 0u) << "no box seen on top with the focus";
    RunFor(2s);
    EXPECT_TRUE(x11::WindowsNamed(Caption).empty()) << "a window started without the lock";
    EXPECT_EQ(server.Count("/"), 0) << "the start page was asked for";
    x11::PointerToCorner();
    x11::Type({"Return"});
    EXPECT_EQ(WaitForExit(pid, 10s), 1);
    EXPECT_TRUE(x11::WindowsNamed(Caption).empty());
}

// The program's directory is the user's, but a group may write it: another
// member replaces the page there, so it is written in the private directory.
TEST_F(UnattendedProcessTest, AGroupWritableDirectoryIsNotTheUsersOwnForAnotherUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run the program as another user";
    if (OnWayland()) GTEST_SKIP() << "another user cannot reach this display";
    // A scratch group of no name: the directory's group, of which the
    // person and a second user are members.
    const gid_t group = 61000 + static_cast<gid_t>(::getpid() % 1000);
    const Installation installation(server);
    const AsNobody nobody(installation, std::to_string(group));
    const fs::path program = installation.ProgramDirectory();
    ASSERT_EQ(::chown(program.c_str(), Nobody, group), 0);
    ASSERT_EQ(::chmod(program.c_str(), 0775), 0);
    ::chmod(program.parent_path().c_str(), 0755);  // reachable by the second member

    const pid_t pid = installation.Launch(nobody.Wrapper, nobody.Environment);
    EndsWithTheTest guard{{pid}};
    ASSERT_NE(WaitUntilReadyForInput(pid, server), 0u);
    // The second member plants a page of theirs where the old rule put ours.
    const pid_t planter = ::fork();
    if (planter == 0) {
        if (::setgroups(1, &group) != 0 || ::setgid(group) != 0 || ::setuid(Nobody - 1) != 0) ::_exit(2);
        std::ofstream(program / "temp.htm") << "PAGE PLANTED BY ANOTHER USER";
        ::_exit(std::ifstream(program / "temp.htm") ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(planter, &status, 0), planter);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the second member cannot write there";

    x11::Type(NorthAmericaInfraredKeys);
    ASSERT_TRUE(server.WaitForRequest(NorthAmericaInfraredImage, 0, 20s)) << "the image was not asked for";
    const fs::path page = installation.RuntimeDirectory() / "nimbrel" / "temp.htm";
    EXPECT_TRUE(RunUntil([&] { return fs::exists(page); })) << "the page is not in the private directory";
    EXPECT_EQ(ReadFile(program / "temp.htm"), "PAGE PLANTED BY ANOTHER USER") << "the page was written beside";
    x11::Type({"alt+F4"});
    EXPECT_EQ(WaitForExit(pid, 15s), 0);
    EXPECT_FALSE(fs::exists(page)) << "close left the page";
}

// Killed, the program can remove nothing; the next start removes what it
// left, and a clean close leaves nothing of either.
TEST_F(UnattendedProcessTest, AfterAKillTheNextStartCleansUp) {
    const Installation installation(server);
    const fs::path page = installation.ProgramDirectory() / "temp.htm";
    const fs::path runtime = installation.RuntimeDirectory();
    // Another program's directory of the same form, which is never touched.
    const fs::path notOurs = runtime / ".flatpak" / ("webkit-" + std::to_string(::getpid()) + "-3");
    fs::create_directories(notOurs);

    const pid_t killed = installation.Launch();
    EndsWithTheTest guard{{killed}};
    ASSERT_NE(WaitUntilReadyForInput(killed, server), 0u);
    x11::Type(NorthAmericaInfraredKeys);
    ASSERT_TRUE(RunUntil([&] { return fs::exists(page); })) << "no image page";
    if (Sandboxed()) {
        ASSERT_TRUE(RunUntil([&] { return !WebkitDirectories(runtime, killed).empty(); }))
            << "the engine made no directory";
    }
    ::kill(killed, SIGKILL);
    ASSERT_EQ(WaitForExit(killed, 10s), 128 + SIGKILL);
    ASSERT_TRUE(fs::exists(page));
    const auto left = WebkitDirectories(runtime, killed);

    const pid_t next = installation.Launch();
    guard.Pids.push_back(next);
    ASSERT_TRUE(WaitForWindow(next));
    ASSERT_TRUE(server.WaitForRequest("/", 1, 30s));
    EXPECT_FALSE(fs::exists(page)) << "the killed copy's image page is still there";
    EXPECT_TRUE(WebkitDirectories(runtime, killed).empty())
        << left.size() << " directories of the killed copy are still there";
    EXPECT_TRUE(fs::is_directory(notOurs)) << "another program's directory was removed";
    Stop(next);
    EXPECT_TRUE(WebkitDirectories(runtime, next).empty());
    EXPECT_FALSE(fs::exists(runtime / "nimbrel" / "nimbrel.pid")) << "a clean close left its record";
}

// A start that cannot open its display leaves no record behind; a copy that
// runs keeps its own, whatever a start that fails does beside it.
TEST_F(UnattendedProcessTest, AStartWithoutADisplayLeavesNoRecord) {
    const Installation installation(server);
    const fs::path record = installation.RuntimeDirectory() / "nimbrel" / "nimbrel.pid";
    const std::vector<std::string> noDisplay = {"GDK_BACKEND=x11", "DISPLAY=:4095"};
    ASSERT_FALSE(fs::exists("/tmp/.X11-unix/X4095")) << "a display server runs where none should";
    const pid_t failed = installation.Launch({}, noDisplay);
    EndsWithTheTest guard{{failed}};
    EXPECT_EQ(WaitForExit(failed, 30s), 1);
    EXPECT_FALSE(fs::exists(record)) << "the start that failed left its record";

    const pid_t running = installation.Launch();
    guard.Pids.push_back(running);
    ASSERT_TRUE(WaitForWindow(running));
    ASSERT_TRUE(RunUntil([&] { return fs::exists(record); }));
    const std::string recorded = ReadFile(record);
    const pid_t second = installation.Launch({}, noDisplay);
    guard.Pids.push_back(second);
    EXPECT_EQ(WaitForExit(second, 30s), 0) << "a second copy ends at once";
    EXPECT_EQ(ReadFile(record), recorded) << "the running copy's record was touched";
    Stop(running);
    EXPECT_FALSE(fs::exists(record));
}

std::vector<int> ClosingSignals() {
    // SIGXCPU is the JavaScript engine's.
    std::vector<int> signals = {SIGHUP,    SIGINT,  SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
                                SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGXFSZ, SIGSTKFLT};
    for (int rt = SIGRTMIN; rt <= SIGRTMAX; ++rt)
        if (rt != EngineSignal()) signals.push_back(rt);
    return signals;
}

// Each signal that would end the program by default closes it as the close
// button does; SIGPIPE changes nothing.
TEST_F(UnattendedProcessTest, EverySignalThatWouldEndItClosesItCleanly) {
    for (int signal : ClosingSignals()) {
        const char* name = ::sigabbrev_np(signal);
        SCOPED_TRACE("signal " + std::to_string(signal) + " " + (name ? name : "RT"));
        LoopbackServer caseServer;
        const Installation installation(caseServer);
        const pid_t pid = installation.Launch();
        EndsWithTheTest guard{{pid}};
        ASSERT_TRUE(WaitForWindow(pid));
        ASSERT_TRUE(caseServer.WaitForRequest("/", 0, 30s));
        if (signal == SIGHUP) {  // the first: SIGPIPE is ignored
            ::kill(pid, SIGPIPE);
            RunFor(500ms);
            EXPECT_TRUE(IsRunning(pid)) << "SIGPIPE ended it";
        }
        ::kill(pid, signal);
        EXPECT_EQ(WaitForExit(pid, 15s), 0);
        EXPECT_TRUE(WebkitDirectories(installation.RuntimeDirectory(), pid).empty()) << "directories left";
        EXPECT_FALSE(fs::exists(installation.RuntimeDirectory() / "nimbrel" / "nimbrel.pid"));
    }
}

// A person who asks for a core dump gets the program ended by that signal,
// even when it was started with SIGQUIT ignored (a shell's background job)
// and the signals blocked: the first signal ends it. The test's wrapper
// turns core files off.
TEST_F(UnattendedProcessTest, TheSignalsThatAskForACoreDumpEndItAtTheFirst) {
    for (int signal : {SIGQUIT, SIGSEGV, SIGBUS}) {
        SCOPED_TRACE(std::string("signal SIG") + ::sigabbrev_np(signal));
        LoopbackServer caseServer;
        const Installation installation(caseServer);
        sigset_t blocked, before;
        sigemptyset(&blocked);
        for (int dumping : {SIGQUIT, SIGSEGV, SIGBUS}) sigaddset(&blocked, dumping);
        ::pthread_sigmask(SIG_BLOCK, &blocked, &before);
        const pid_t pid = installation.Launch({"sh", "-c", "ulimit -c 0; trap '' QUIT; exec \"$0\""});
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
        EndsWithTheTest guard{{pid}};
        ASSERT_TRUE(WaitForWindow(pid));
        ASSERT_TRUE(caseServer.WaitForRequest("/", 0, 30s));
        ::kill(pid, signal);
        EXPECT_EQ(WaitForExit(pid, 10s), 128 + signal);
    }
}

// A terminal multiplexer's shell keeps the address of a bus that went with an
// earlier login: the program starts and works without it.
TEST_F(UnattendedProcessTest, ASessionBusThatIsGoneCostsNothingAsAnotherUser) {
    if (OnWayland()) GTEST_SKIP() << "another user cannot reach this display";
    const Installation installation(server);
    const fs::path errors = installation.ProgramDirectory().parent_path() / "errors";
    const fs::path gone = installation.RuntimeDirectory() / "gone" / "bus";
    std::vector<std::string> wrapper, environment;
    if (::geteuid() == 0) {
        const AsNobody nobody(installation);
        wrapper = nobody.Wrapper;
        environment = nobody.Environment;
    }
    wrapper.insert(wrapper.end(), {"sh", "-c", "exec \"$0\" 2>" + errors.string()});
    environment.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + gone.string());
    const pid_t pid = installation.Launch(wrapper, environment);
    EndsWithTheTest guard{{pid}};
    ASSERT_NE(WaitUntilReadyForInput(pid, server), 0u) << "exit status " << WaitForExit(pid, 0ms).value_or(-1) << ": "
                                                       << ReadFile(errors);
    const int before = server.Count("/");
    x11::Type({"F10", "Return"});
    EXPECT_TRUE(server.WaitForRequest("/", before, 10s)) << "the window does not answer";
    Stop(pid);
    const std::string said = ReadFile(errors);
    EXPECT_NE(said.find("Nimbrel: the session bus at unix:path=" + gone.string() + " does not answer; going on without one.\n"),
              std::string::npos) << said;
}

}  // namespace
}  // namespace nimbrel::testing
