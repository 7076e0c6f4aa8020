// Pages whose script spins and never yields: a choice is still carried out
// within seconds, and a page that hangs again gives way to our own page.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <iostream>

#include "HostilePageFixture.h"
#include "WebProcessLeftovers.h"

namespace nimbrel::testing {
namespace {

class HungPagesTest : public HostilePageFixture {};

constexpr const char* SpinningPage =
    "<!DOCTYPE html><title>Spinning</title><h1>Spinning</h1>"
    "<script>setTimeout(function () { for (;;) {} }, 100);</script>";

TEST_F(HungPagesTest, ChoiceAfterAHungPageIsRequestedWithinSeconds) {
    server.On("/static/links/", LoopbackServer::Page(SpinningPage));
    Choose("av1");
    ASSERT_TRUE(WaitForPage(server.Uri("/static/links/")));
    RunFor(1500ms);  // the script has begun to spin
    const auto chosen = std::chrono::steady_clock::now();
    Choose("av2");
    ASSERT_TRUE(server.WaitForRequest("/std_brief/", 0, 10s)) << "the choice never reached the server";
    const auto waited = std::chrono::steady_clock::now() - chosen;
    std::cout << "the choice reached the server after "
              << std::chrono::duration_cast<std::chrono::milliseconds>(waited).count() << " ms\n";
    EXPECT_LT(waited, 5s) << std::chrono::duration_cast<std::chrono::milliseconds>(waited).count() << " ms";
    EXPECT_TRUE(WaitForPage(server.Uri("/std_brief/")));
    EXPECT_TRUE(RunUntil([&] { return window_->Watchdog().LastTitle == "/std_brief/"; }));
}

// Left alone on a page that spins, the window gets the page a fresh process
// once, then shows our page; the idle refresh tries the page again.
TEST_F(HungPagesTest, PageThatHangsAgainGivesWayToOwnPageUntilTheNextRefresh) {
    server.On("/static/links/", LoopbackServer::Page(SpinningPage));
    Choose("av1");
    const std::string product = server.Uri("/static/links/");
    ASSERT_TRUE(WaitForPage(product));
    EXPECT_TRUE(server.WaitForRequest("/static/links/", 1, 20s)) << "no fresh try";
    const std::string reason = WaitForOwnPage(product, 30s);
    EXPECT_NE(reason.find("stopped responding"), std::string::npos) << reason;
    EXPECT_EQ(Evaluate("document.querySelector('h1').textContent"), "Links cannot be shown");
    EXPECT_EQ(server.Count("/static/links/"), 2);

    // Every process that was ended has taken its directory with it.
    Tick(10);
    const pid_t self = ::getpid();
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(leftovers::Directory(), error)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with("webkit-" + std::to_string(self) + "-")) continue;
        const std::string info = ReadFile(entry.path() / "bwrapinfo.json");
        const auto at = info.find("\"child-pid\":");
        ASSERT_NE(at, std::string::npos) << name;
        const int child = std::atoi(info.c_str() + at + 12);
        EXPECT_EQ(::kill(child, 0), 0) << name << " outlived its process " << child;
    }

    const int before = server.Count("/static/links/");
    window_->Watchdog().ResetIdle();
    TickToTheIdleRefresh();
    EXPECT_TRUE(server.WaitForRequest("/static/links/", before)) << "the idle refresh did not try the page again";
    EXPECT_FALSE(WaitForOwnPage(product, 30s).empty()) << "it hangs again, and our page comes back";
}

}  // namespace
}  // namespace nimbrel::testing
