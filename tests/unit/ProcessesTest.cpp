// What the kernel says of a process, read the one way the program reads it:
// the lock's earlier copy, the engine's leftover directories and the
// runaway-page watch all ask here.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "Processes.h"

namespace nimbrel {
namespace {

// A child of this process, named `name`, that runs until killed or ends at once.
pid_t Child(const char* name, bool endAtOnce) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_NAME, name);
        if (!endAtOnce) ::pause();
        ::_exit(0);
    }
    return pid;
}

// Waits (a bounded while) until the child's line says `state`.
bool WaitForState(pid_t pid, char state) {
    for (int i = 0; i < 500; ++i) {
        const auto stat = ReadProcessStat(pid);
        if (stat && stat->State == state) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(Processes, TheLineOfARunningAnEndedAndNoProcess) {
    const auto self = ReadProcessStat(::getpid());
    ASSERT_TRUE(self);
    EXPECT_EQ(self->Parent, ::getppid());
    EXPECT_FALSE(self->Ended());

    // A command may hold blanks and parentheses: the name ends at the last one.
    const pid_t sleeper = Child("a) S (b", false);
    ASSERT_GT(sleeper, 0);
    ASSERT_TRUE(WaitForState(sleeper, 'S'));
    const auto asleep = ReadProcessStat(sleeper);
    ASSERT_TRUE(asleep);
    EXPECT_EQ(asleep->Name, "a) S (b");
    EXPECT_EQ(asleep->Parent, ::getpid());
    ::kill(sleeper, SIGKILL);
    ::waitpid(sleeper, nullptr, 0);

    // Ended and not yet collected: a zombie, which has ended all the same.
    const pid_t ended = Child("ended", true);
    ASSERT_GT(ended, 0);
    ASSERT_TRUE(WaitForState(ended, 'Z'));
    EXPECT_TRUE(ReadProcessStat(ended)->Ended());
    ::waitpid(ended, nullptr, 0);
    EXPECT_FALSE(ReadProcessStat(ended)) << "a collected process has no line";
}

TEST(Processes, ProcessorTimeIsCountedForTheNamedDescendantsOnly) {
    const pid_t busy = ::fork();
    if (busy == 0) {
        ::prctl(PR_SET_NAME, "busy-child");
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < until) {
        }
        ::_exit(0);
    }
    ASSERT_GT(busy, 0);
    double used = 0;
    for (int i = 0; i < 300 && used < 0.05; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const auto times = ProcessorTimeBelow(::getpid(), "busy-child");
        used = times.contains(busy) ? times.at(busy) : 0;
    }
    EXPECT_GE(used, 0.05) << "the busy child's time was not read";
    EXPECT_TRUE(ProcessorTimeBelow(::getpid(), "no-such-name").empty());
    ::kill(busy, SIGKILL);
    ::waitpid(busy, nullptr, 0);
}

// What a process holds in RAM grows by what it writes, and a collected
// process holds nothing to read.
TEST(Processes, TheResidentSizeCountsWhatIsWritten) {
    const auto before = ResidentBytes(::getpid());
    ASSERT_TRUE(before);
    EXPECT_GT(*before, 0u);
    constexpr std::size_t Written = 64u << 20;
    auto* block = static_cast<volatile char*>(::operator new(Written));
    for (std::size_t at = 0; at < Written; at += 4096) block[at] = 1;
    const auto after = ResidentBytes(::getpid());
    ::operator delete(const_cast<char*>(block));
    ASSERT_TRUE(after);
    EXPECT_GE(*after, *before + Written * 9 / 10);

    const pid_t ended = Child("ended", true);
    ASSERT_GT(ended, 0);
    ::waitpid(ended, nullptr, 0);
    EXPECT_FALSE(ResidentBytes(ended));
}

}  // namespace
}  // namespace nimbrel
