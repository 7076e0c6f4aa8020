#include <unistd.h>

#include <memory>

#include "Program.h"
#include "WindowFixture.h"

namespace nimbrel::testing {
namespace {

// A site of its own on 127.0.0.N: the engine gives every site its own web
// process. Its page is titled with its address.
std::unique_ptr<LoopbackServer> Site(int lastByte) {
    auto site = std::make_unique<LoopbackServer>("127.0.0." + std::to_string(lastByte));
    const std::string url = site->Uri("/");
    site->On("/", LoopbackServer::Page("<!DOCTYPE html><title>" + url + "</title><h1>" + url + "</h1><p>" +
                                       std::string(4000, 'x') + "</p>"));
    return site;
}

// The engine's web processes among this process's descendants.
int WebProcessCount() {
    int count = 0;
    for (const auto& [pid, stat] : Descendants(::getpid())) count += stat.Name == WebProcessName;
    return count;
}

class EngineMemoryTest : public WindowTest {
protected:
    bool Open(const std::string& url) {
        webkit_web_view_load_uri(View(), url.c_str());
        return WaitForPage(url);
    }
    bool Back(const std::string& expected) {
        webkit_web_view_go_back(View());
        return WaitForPage(expected);
    }
};

// Sites left behind keep no web process: by default the engine keeps one
// per site, for Back and for sites that may come again, and a window that
// wanders across the catalogue's hosts grows by one process each.
TEST_F(EngineMemoryTest, SitesLeftBehindKeepNoWebProcess) {
    std::vector<std::unique_ptr<LoopbackServer>> sites;
    for (int lastByte = 2; lastByte <= 7; ++lastByte) sites.push_back(Site(lastByte));
    for (const auto& site : sites) ASSERT_TRUE(Open(site->Uri("/"))) << site->Uri("/") << " shows " << CurrentUri();

    // One shows the page; the engine may hold one more ready for the next navigation.
    EXPECT_TRUE(RunUntil([] { return WebProcessCount() <= 2; }, 10s)) << WebProcessCount() << " web processes";
}

// Back still goes back, page by page, across sites: the page left behind is
// fetched again instead of kept.
TEST_F(EngineMemoryTest, BackReturnsToEachSiteLeftBehind) {
    const auto first = Site(2), second = Site(3), third = Site(4);
    for (const auto* site : {first.get(), second.get(), third.get()}) ASSERT_TRUE(Open(site->Uri("/")));

    ASSERT_TRUE(Back(second->Uri("/"))) << CurrentUri();
    ASSERT_TRUE(Back(first->Uri("/"))) << CurrentUri();
    EXPECT_EQ(first->Count("/"), 2) << "Back showed a kept copy, not the page as it is now";
    ASSERT_TRUE(Back(WebAddress("/"))) << CurrentUri();
    EXPECT_TRUE(webkit_web_view_can_go_forward(window_->Browser()));
    webkit_web_view_go_forward(window_->Browser());
    EXPECT_TRUE(WaitForPage(first->Uri("/"))) << CurrentUri();
}

}  // namespace
}  // namespace nimbrel::testing
