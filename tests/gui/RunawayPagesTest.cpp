// Pages that keep the processor busy without hanging: a Web Worker that
// spins. Left alone for a minute, such a page is ended; in use, it is kept.

#include <gtest/gtest.h>
#include <unistd.h>

#include <iostream>

#include "HostilePageFixture.h"
#include "Processes.h"

namespace nimbrel::testing {
namespace {

// The processor time of the web processes of this program, in seconds.
double WebProcessorTime() {
    double total = 0;
    for (const auto& [process, used] : ProcessorTimeBelow(::getpid(), "WebKitWebProces")) total += used;
    return total;
}

class RunawayPagesTest : public HostilePageFixture {
protected:
    void SetUp() override {
        server.On("/worker.js", LoopbackServer::Answer{.Type = "text/javascript", .Body = "for (;;) {}"});
        server.On("/static/links/", LoopbackServer::Page(
            "<title>Busy</title><h1>Busy</h1><script>new Worker('/worker.js');</script>"));
        HostilePageFixture::SetUp();
    }
};

// After a minute without anyone at the window the process is ended and our
// page says why; the next refresh tries again.
TEST_F(RunawayPagesTest, RunawayWorkerIsEndedAfterAMinute) {
    Choose("av1");
    ASSERT_TRUE(WaitForPage(server.Uri("/static/links/")));
    ASSERT_TRUE(server.WaitForRequest("/worker.js"));
    const auto start = std::chrono::steady_clock::now();
    const double usedAtStart = WebProcessorTime();
    RunFor(20s);
    const double share = (WebProcessorTime() - usedAtStart) / 20;
    std::cout << "the spinning page's web processes used " << share << " of a core\n";
    EXPECT_GT(share, 0.8) << "the stand-in does not spin";
    EXPECT_EQ(Evaluate("document.title"), "Busy") << "the page itself answers";

    const std::string reason = WaitForOwnPage(server.Uri("/static/links/"), 60s);
    const auto after = std::chrono::steady_clock::now() - start;
    std::cout << "ended after " << std::chrono::duration_cast<std::chrono::seconds>(after).count() << " s\n";
    EXPECT_NE(reason.find("kept the processor busy for a minute"), std::string::npos) << reason;
    EXPECT_GE(after, 55s);
    const double quiet = WebProcessorTime();
    RunFor(10s);
    EXPECT_LT(WebProcessorTime() - quiet, 1.0) << "something still spins";

    const int before = server.Count("/static/links/");
    TickToTheIdleRefresh();
    EXPECT_TRUE(server.WaitForRequest("/static/links/", before)) << "the next refresh did not try again";
    EXPECT_TRUE(RunUntil([&] { return Evaluate("document.title") == "Busy"; }));
}

// A person who uses the page now and then keeps it, however busy it is.
TEST_F(RunawayPagesTest, BusyPageInUseIsKept) {
    Choose("av1");
    ASSERT_TRUE(WaitForPage(server.Uri("/static/links/")));
    for (int i = 0; i < 5; ++i) {
        RunFor(20s);
        Click();
    }
    EXPECT_EQ(OwnPagePart("reason"), "");
    EXPECT_EQ(Evaluate("document.title"), "Busy");
    EXPECT_EQ(server.Count("/static/links/"), 1);
}

}  // namespace
}  // namespace nimbrel::testing
