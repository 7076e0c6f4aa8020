// A computer without a network, and one whose network comes late: the window
// is started in a network namespace of its own (tests/gui/without-network),
// where the stand-in for the remote hosts listens on 192.0.2.1, an address
// of the namespace's loopback, while the system reports no network until a
// test adds a default route.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "Harness.h"
#include "LoopbackServer.h"
#include "MainWindow.h"
#include "Texts.h"
#include "WindowFixture.h"

namespace nimbrel::testing {
namespace {

constexpr const char* RemoteAddress = "192.0.2.1";

bool RunCommand(std::vector<std::string> argv) {
    std::vector<char*> args;
    for (auto& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    int status = -1;
    return g_spawn_sync(nullptr, args.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr,
                        &status, nullptr) &&
           g_spawn_check_wait_status(status, nullptr);
}

bool NetworkAvailable() { return g_network_monitor_get_network_available(g_network_monitor_get_default()); }

// The window started while the system reports no network, every endpoint
// pointed at the remote stand-in, but those a test points elsewhere.
class OfflineTest : public WindowTest {
protected:
    void SetUp() override {
        if (!std::getenv("NIMBREL_TEST_NETWORK_NAMESPACE"))
            GTEST_SKIP() << "needs a network namespace of its own (tests/gui/without-network, as root)";
        ASSERT_FALSE(NetworkAvailable()) << "the namespace has a network";
        remote = std::make_unique<LoopbackServer>(RemoteAddress);
    }
    void TearDown() override {
        WindowTest::TearDown();
        if (routeAdded_) {
            EXPECT_TRUE(RunCommand({"ip", "route", "del", "default", "dev", "lo"}));
            RunUntil([] { return !NetworkAvailable(); }, 5s);
        }
    }

    // Starts the window and answers the box about the network with OK.
    void StartOffline(const std::string& extraSettings = {}) {
        appDirectory = scratch.Path() / "program";
        settingsFile = scratch.Path() / "config" / "nimbrel" / "endpoints.ini";
        std::filesystem::create_directories(appDirectory);
        CopyLocalPages(appDirectory);
        WriteSettingsFor(*remote, settingsFile, extraSettings);
        window_ = MainWindow::Start(GtkEnvironment::Application(), {appDirectory, settingsFile});
        gtkWindow_ = window_->Window();
        g_object_add_weak_pointer(G_OBJECT(gtkWindow_), reinterpret_cast<gpointer*>(&gtkWindow_));
        ASSERT_TRUE(RunUntil([] {
            const auto open = OpenMessages();
            return open.size() == 1 && open.front() == texts::NotConnected;
        })) << "no box saying that the computer is not connected";
        CloseMessages();
        ASSERT_TRUE(RunUntil([this] { return gtk_widget_get_mapped(GTK_WIDGET(gtkWindow_)); }));
        RunFor(1s);
        ASSERT_EQ(remote->Count("/"), 0) << "the start page was asked for without a network";
        ASSERT_EQ(CurrentUri(), "");
    }

    void NetworkComesBack() {
        ASSERT_TRUE(RunCommand({"ip", "route", "add", "default", "dev", "lo"}));
        routeAdded_ = true;
    }

    std::unique_ptr<LoopbackServer> remote;
    bool routeAdded_ = false;
};

// ---- Started before the network --------------------------------------------

struct LateCase {
    const char* Name;
    void (*Then)(OfflineTest& test);
};
void PrintTo(const LateCase& row, std::ostream* out) { *out << row.Name; }


class LateNetworkTest : public OfflineTest, public ::testing::WithParamInterface<LateCase> {
public:
    void Reload() { Activate("reload"); }
    void IdleRefresh() { TickToTheIdleRefresh(); }
    void BringNetwork() { NetworkComesBack(); }
};

const LateCase LateCases[] = {
    {"NetworkComesBack", [](OfflineTest& test) { static_cast<LateNetworkTest&>(test).BringNetwork(); }},
    {"ReLoad", [](OfflineTest& test) { static_cast<LateNetworkTest&>(test).Reload(); }},
    {"IdleRefresh", [](OfflineTest& test) { static_cast<LateNetworkTest&>(test).IdleRefresh(); }},
};

// The box at start stays; after it the window is not blank for good: the
// start page is asked for as soon as the network is there, or ReLoad or the
// idle refresh asks, and ReLoad asks again after that.
TEST_P(LateNetworkTest, TheStartPageIsAskedForAgain) {
    StartOffline();
    GetParam().Then(*this);
    EXPECT_TRUE(remote->WaitForRequest("/", 0, 10s)) << "the start page was not asked for";
    EXPECT_TRUE(WaitForPage(remote->Uri("/"))) << CurrentUri();
    EXPECT_EQ(Evaluate("document.title"), LoopbackServer::HomeTitle);

    const int before = remote->Count("/");
    Reload();
    EXPECT_TRUE(remote->WaitForRequest("/", before, 10s)) << "ReLoad did not ask again";
    EXPECT_TRUE(OpenMessages().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, LateNetworkTest, ::testing::ValuesIn(LateCases),
                         [](const auto& instance) { return std::string(instance.param.Name); });

// No network, an image product from another computer: our page says that
// this computer has no network, not that the server sent something wrong.
TEST_F(OfflineTest, ImageProductSaysThereIsNoNetwork) {
    StartOffline("WeatherUnderground=192.0.2.2:8080\n");
    Choose("MnuFronts");
    std::string reason;
    EXPECT_TRUE(RunUntil([&] {
        if (!CurrentUri().ends_with("/temp.htm") || webkit_web_view_is_loading(View())) return false;
        reason = Evaluate("document.getElementById('reason')?.textContent");
        return !reason.empty();
    })) << "no page of our own";
    EXPECT_EQ(reason, texts::NoPictureOffline);
    EXPECT_EQ(Evaluate("document.getElementById('address')?.textContent"),
              "http://192.0.2.2:8080/data/640x480/2xus_sf.gif");
}

// The network goes down and up again and again while our page stands in for
// a product: a load that the network's changes cut short is no failure to
// tell. Once the network has settled, the product is asked for again, and
// the page says what became of it.
TEST_F(OfflineTest, FlappingNetworkEndsOnTheProductOrItsHonestReason) {
    StartOffline();
    NetworkComesBack();
    ASSERT_TRUE(WaitForPage(remote->Uri("/")));
    const std::string product = remote->Uri("/std_brief/");
    const auto reason = [&] { return Evaluate("document.getElementById('reason')?.textContent"); };
    const auto ownPage = [&] {
        std::string shown;
        RunUntil([&] {
            if (CurrentUri() != product || webkit_web_view_is_loading(View())) return false;
            shown = reason();
            return !shown.empty();
        });
        return shown;
    };
    remote->On("/std_brief/", LoopbackServer::Page("", SOUP_STATUS_SERVICE_UNAVAILABLE));
    Choose("av2");
    ASSERT_NE(ownPage().find("503"), std::string::npos);

    // A server that takes a moment, so that loads are under way as the link goes.
    remote->On("/std_brief/", LoopbackServer::Answer{.Status = SOUP_STATUS_SERVICE_UNAVAILABLE, .Delay = 300ms});
    for (int flap = 0; flap < 20; ++flap) {
        ASSERT_TRUE(RunCommand({"ip", "link", "set", "lo", "down"}));
        RunFor(200ms);
        ASSERT_TRUE(RunCommand({"ip", "link", "set", "lo", "up"}));
        ASSERT_TRUE(RunCommand({"ip", "route", "replace", "default", "dev", "lo"}));
        RunFor(200ms);
    }
    const int before = remote->Count("/std_brief/");
    EXPECT_TRUE(remote->WaitForRequest("/std_brief/", before, 10s)) << "not asked for once the network settled";
    const std::string last = ownPage();
    EXPECT_NE(last.find("503"), std::string::npos) << last;
    EXPECT_EQ(last.find("cancelled"), std::string::npos) << last;

    // And a server that answers again is seen at the next settling.
    remote->On("/std_brief/", LoopbackServer::Page("<title>Briefing</title><p>Fine"));
    ASSERT_TRUE(RunCommand({"ip", "link", "set", "lo", "down"}));
    RunFor(200ms);
    ASSERT_TRUE(RunCommand({"ip", "link", "set", "lo", "up"}));
    ASSERT_TRUE(RunCommand({"ip", "route", "replace", "default", "dev", "lo"}));
    EXPECT_TRUE(RunUntil([&] { return Evaluate("document.title") == "Briefing"; }, 10s));
}

}  // namespace
}  // namespace nimbrel::testing
