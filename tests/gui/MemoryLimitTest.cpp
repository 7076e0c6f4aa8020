// A page that grows its web process without end is ended by the engine at
// the limit the window sets, long before the machine's memory is gone.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iostream>

#include "HostilePageFixture.h"
#include "Processes.h"

namespace nimbrel::testing {
namespace {

// A memory cgroup of the test's own below the one it runs in, capped at
// `limit` bytes, removed afterwards with whatever it held moved back out.
// Empty `Why()` when it could be made.
class MemoryCgroup {
public:
    explicit MemoryCgroup(unsigned long long limit) {
        std::ifstream own("/proc/self/cgroup");
        std::string line, v1, v2;
        while (std::getline(own, line)) {
            if (line.find(":memory:") != std::string::npos) v1 = line.substr(line.find(":memory:") + 8);
            if (line.starts_with("0::")) v2 = line.substr(3);
        }
        std::error_code error;
        if (!v1.empty() && std::filesystem::is_directory("/sys/fs/cgroup/memory" + v1, error)) {
            parent_ = "/sys/fs/cgroup/memory" + v1;
            limitFile_ = "memory.limit_in_bytes";
            peakFile_ = "memory.max_usage_in_bytes";
        } else if (!v2.empty() && std::filesystem::exists("/sys/fs/cgroup" + v2 + "/memory.max", error)) {
            parent_ = "/sys/fs/cgroup" + v2;
            limitFile_ = "memory.max";
            peakFile_ = "memory.peak";
        } else {
            why_ = "this machine has no memory cgroup to make one in";
            return;
        }
        path_ = parent_ / ("nimbrel-test-" + std::to_string(::getpid()));
        if (!std::filesystem::create_directory(path_, error)) {
            why_ = "cannot make " + path_.string() + ": " + error.message();
            path_.clear();
            return;
        }
        if (!Write(path_ / limitFile_, std::to_string(limit))) why_ = "cannot cap " + path_.string();
    }
    ~MemoryCgroup() {
        if (path_.empty()) return;
        // Ended processes leave the cgroup a moment later.
        for (int i = 0; i < 50; ++i) {
            std::ifstream in(path_ / "cgroup.procs");
            for (pid_t process = 0; in >> process;) Write(parent_ / "cgroup.procs", std::to_string(process));
            if (::rmdir(path_.c_str()) == 0) return;
            RunFor(100ms);
        }
        ADD_FAILURE() << "the test's cgroup " << path_ << " could not be removed";
    }
    const std::string& Why() const { return why_; }
    bool Take(pid_t process) { return Write(path_ / "cgroup.procs", std::to_string(process)); }
    // The most its processes have held at once since they came in, as the
    // kernel counts it; 0 where the kernel does not say.
    unsigned long long Peak() const {
        std::ifstream in(path_ / peakFile_);
        unsigned long long peak = 0;
        in >> peak;
        return peak;
    }

private:
    static bool Write(const std::filesystem::path& file, const std::string& text) {
        std::ofstream out(file);
        out << text << std::flush;
        return static_cast<bool>(out);
    }
    std::filesystem::path parent_, path_;
    std::string limitFile_, peakFile_, why_;
};

class MemoryLimitTest : public HostilePageFixture {};

// A page that grows its process half a gigabyte a second is ended by the
// engine long before the machine's memory is gone, and our page says why.
// Its process runs in a cgroup of 6 GiB, so that a failure ends only it.
TEST_F(MemoryLimitTest, MemoryBombIsEndedWithOwnPage) {
    MemoryCgroup cgroup(6ull << 30);
    if (!cgroup.Why().empty()) GTEST_SKIP() << "no memory cgroup: " << cgroup.Why();
    server.On("/static/links/", LoopbackServer::Page(
        "<title>Bomb</title><h1>Bomb</h1><script>const keep = [];"
        "setTimeout(() => setInterval(() => {"
        "  for (let i = 0; i < 5; i++) keep.push(new Uint8Array(25 << 20).fill(7));"
        "}, 250), 2000);</script>"));
    Choose("av1");
    ASSERT_TRUE(WaitForPage(server.Uri("/static/links/")));
    const auto processes = ProcessorTimeBelow(::getpid(), "WebKitWebProces");
    ASSERT_FALSE(processes.empty()) << "no web process found";
    for (const auto& [process, used] : processes) ASSERT_TRUE(cgroup.Take(process)) << "cannot move " << process;

    unsigned long long peak = 0;
    std::string reason;
    RunUntil([&] {
        for (const auto& [process, used] : processes) peak = std::max(peak, ResidentBytes(process).value_or(0));
        if (CurrentUri() != server.Uri("/static/links/") || webkit_web_view_is_loading(View())) return false;
        reason = OwnPagePart("reason");
        return !reason.empty();
    }, 60s);
    std::cout << "the web process grew to " << (peak >> 20) << " MB\n";
    EXPECT_NE(reason.find("more memory than Nimbrel lets one page have"), std::string::npos) << reason;
    EXPECT_LT(peak, 5ull << 30);
    EXPECT_EQ(Evaluate("document.querySelector('h1').textContent"), "Links cannot be shown");
}

// A script that fills typed arrays in a loop and never yields, at a set
// speed: the page's own process never measures itself, and between two looks
// of a watch a few seconds apart it could take the computer's memory. It is
// ended before it holds much more than the limit, with our page's reason.
// The bomb starts only once its process is in a cgroup of 4 GiB, and stops
// growing by itself near 3.75 GiB.
struct Speed {
    const char* Name;
    double GigabytesASecond;
};

class FastMemoryBombTest : public HostilePageFixture, public ::testing::WithParamInterface<Speed> {};

TEST_P(FastMemoryBombTest, IsEndedNearTheLimitWithOwnPage) {
    const double gigabytesASecond = GetParam().GigabytesASecond;
    MemoryCgroup cgroup(4ull << 30);
    if (!cgroup.Why().empty()) GTEST_SKIP() << "no memory cgroup: " << cgroup.Why();
    server.On("/static/links/", LoopbackServer::Page(
        "<title>Bomb</title><h1>Bomb</h1><script>const keep = [];"
        "function bomb(bytesASecond) {"
        "  const chunk = 32 << 20, most = 3.75 * 2 ** 30, start = performance.now();"
        "  for (let made = 0;;) {"
        "    const due = Math.min(most, (performance.now() - start) / 1000 * bytesASecond);"
        "    for (; made < due; made += chunk) keep.push(new Uint8Array(chunk).fill(7));"
        "  }"
        "}</script>"));
    Choose("av1");
    ASSERT_TRUE(WaitForPage(server.Uri("/static/links/")));
    const auto processes = ProcessorTimeBelow(::getpid(), "WebKitWebProces");
    ASSERT_FALSE(processes.empty()) << "no web process found";
    for (const auto& [process, used] : processes) ASSERT_TRUE(cgroup.Take(process)) << "cannot move " << process;
    Evaluate("setTimeout(() => bomb(" + std::to_string(gigabytesASecond) + " * 2 ** 30), 0); 'started'");

    unsigned long long resident = 0;
    std::string reason;
    const auto started = std::chrono::steady_clock::now();
    RunUntil([&] {
        for (const auto& [process, used] : processes) resident = std::max(resident, ResidentBytes(process).value_or(0));
        if (CurrentUri() != server.Uri("/static/links/") || webkit_web_view_is_loading(View())) return false;
        reason = OwnPagePart("reason");
        return !reason.empty();
    }, 60s);
    const auto took = std::chrono::steady_clock::now() - started;
    std::cout << "at " << gigabytesASecond << " GB/s the page was ended after "
              << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms, holding at most "
              << (cgroup.Peak() >> 20) << " MB more than at its start (" << (resident >> 20)
              << " MB resident seen)\n";
    EXPECT_NE(reason.find("more memory than Nimbrel lets one page have"), std::string::npos) << reason;
    // The cgroup's charge is the page's memory and the kernel's own for it
    // (page tables among it), at its highest: the watch ends the page at
    // 2 GiB, and a bomb it missed would reach its own cap near 3.75 GiB.
    // Under a full parallel run on Debian 13 the charge at 3 GB/s came to
    // some 2.5 GiB, so the bound leaves room for a busy machine.
    EXPECT_LT(cgroup.Peak(), 2816ull << 20);
    EXPECT_LT(resident, 2560ull << 20);
}

INSTANTIATE_TEST_SUITE_P(Speeds, FastMemoryBombTest,
                         ::testing::Values(Speed{"HalfAGigabyteASecond", 0.5}, Speed{"OneGigabyteASecond", 1},
                                           Speed{"ThreeGigabytesASecond", 3}, Speed{"AsFastAsItCan", 1000}),
                         [](const ::testing::TestParamInfo<Speed>& speed) { return speed.param.Name; });

}  // namespace
}  // namespace nimbrel::testing
