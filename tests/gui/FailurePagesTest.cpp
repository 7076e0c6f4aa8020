// Products that cannot be shown: an error status, a refused connection, a
// certificate, a server that never answers or a web process that dies. The
// person sees our own page, and the product is tried again.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "HostilePageFixture.h"
#include "Program.h"

namespace nimbrel::testing {
namespace {

class FailurePagesTest : public HostilePageFixture {};

struct FailureCase {
    const char* Name;
    const char* Entry;
    const char* Caption;
    const char* Path;
    std::function<LoopbackServer::Answer(LoopbackServer&)> Answer;
    const char* Reason;   // words the reason must hold
    bool ImagePage;
};

const FailureCase FailureCases[] = {
    // A server's own page for an error status is shown; an empty one is not.
    {"PageNotFound", "av1", "Links", "/static/links/",
     [](LoopbackServer&) { return LoopbackServer::Page("", SOUP_STATUS_NOT_FOUND); },
     "The server answered 404 Not Found", false},
    {"PageServerError", "av2", "Briefing", "/std_brief/",
     [](LoopbackServer&) { return LoopbackServer::Page("", SOUP_STATUS_INTERNAL_SERVER_ERROR); },
     "The server answered 500 Internal Server Error", false},
    // An image page's picture that did not come: why, as the engine saw it.
    {"ImageNotFound", "MnuFronts", "Fronts", "/data/640x480/2xus_sf.gif",
     [](LoopbackServer&) { return LoopbackServer::Page("<h1>Not here</h1>", SOUP_STATUS_NOT_FOUND); },
     "The server answered 404 Not Found: it has no picture at this address", true},
    {"ImageServerError", "MnuFronts", "Fronts", "/data/640x480/2xus_sf.gif",
     [](LoopbackServer&) { return LoopbackServer::Page("<h1>Oops</h1>", SOUP_STATUS_INTERNAL_SERVER_ERROR); },
     "The server answered 500 Internal Server Error", true},
    {"ImageConnectionRefused", "MnuFronts", "Fronts", "/data/640x480/2xus_sf.gif",
     [](LoopbackServer&) { return LoopbackServer::Redirect(LoopbackServer::RefusingUri()); },
     "The server refused the connection", true},
    {"ImageThatIsNoImage", "MnuFronts", "Fronts", "/data/640x480/2xus_sf.gif",
     [](LoopbackServer&) { return LoopbackServer::Page("<h1>Moved to our new site</h1>"); },
     "something that is not an image", true},
    {"ConnectionRefused", "av5", "Airspace", "/ois/",
     [](LoopbackServer&) { return LoopbackServer::Redirect(LoopbackServer::RefusingUri()); },
     "The server refused the connection", false},
    {"SelfSignedCertificate", "rd1", "Condititons", "/trafficinfo/",
     [](LoopbackServer& server) { return LoopbackServer::Redirect(server.SecureUri("/secret")); },
     "Nimbrel does not accept such a certificate", false},
};

class FailurePageTest : public HostilePageFixture, public ::testing::WithParamInterface<FailureCase> {};

// The person sees our page: the caption, the address, the reason and the
// next try. The view keeps the product's address, so ReLoad and the idle
// refresh ask the server for the product again, and nothing is written.
TEST_P(FailurePageTest, ShowsOwnPageAndRetriesTheProduct) {
    const FailureCase& row = GetParam();
    server.On(row.Path, row.Answer(server));
    const std::string product = row.ImagePage ? FileUri(appDirectory / "temp.htm") : server.Uri(row.Path);

    Choose(row.Entry);
    ASSERT_TRUE(server.WaitForRequest(row.Path));
    const std::string reason = WaitForOwnPage(product);
    EXPECT_NE(reason.find(row.Reason), std::string::npos) << reason;
    EXPECT_EQ(Evaluate("document.querySelector('h1').textContent"), std::string(row.Caption) + " cannot be shown");
    if (row.ImagePage) {
        EXPECT_EQ(OwnPagePart("address"), server.Uri(row.Path));
    }
    EXPECT_NE(OwnPagePart("next").find("tries again by itself at"), std::string::npos);
    EXPECT_NE(OwnPagePart("next").find("ReLoad in the Browser menu, or F5, tries at once."), std::string::npos)
        << OwnPagePart("next");
    EXPECT_EQ(Evaluate("document.scripts.length"), "0");
    // The image page's title stays the image's address; a page's is its address.
    EXPECT_TRUE(RunUntil([&] { return window_->Watchdog().LastTitle == (row.ImagePage ? server.Uri(row.Path) : product); }))
        << window_->Watchdog().LastTitle;
    EXPECT_TRUE(OpenMessages().empty());

    const int before = server.Count(row.Path);
    Activate("reload");
    EXPECT_TRUE(server.WaitForRequest(row.Path, before)) << "ReLoad did not try the product again";
    EXPECT_FALSE(WaitForOwnPage(product).empty());

    const int beforeRefresh = server.Count(row.Path);
    TickToTheIdleRefresh();
    EXPECT_TRUE(server.WaitForRequest(row.Path, beforeRefresh)) << "the idle refresh did not try the product again";
    EXPECT_FALSE(WaitForOwnPage(product).empty());
    ExpectNothingWritten();
}

INSTANTIATE_TEST_SUITE_P(Cases, FailurePageTest, ::testing::ValuesIn(FailureCases),
                         [](const auto& instance) { return std::string(instance.param.Name); });

// A server that takes the request and never answers is given up on after a
// minute of ticks. Our page does not count as a download: the count goes on
// from the product's own start, and the next try is told from it.
TEST_F(FailurePagesTest, SilentServerIsGivenUpOnWithoutResettingTheCount) {
    server.On("/regional/world/historical.php", LoopbackServer::Silence());
    Choose("qk3");
    ASSERT_TRUE(server.WaitForRequest("/regional/world/historical.php"));
    RunFor(200ms);
    EXPECT_TRUE(webkit_web_view_is_loading(View()));
    const int before = window_->Watchdog().IdleSeconds;
    Tick(60);
    const std::string product = server.Uri("/regional/world/historical.php");
    const std::string reason = WaitForOwnPage(product);
    EXPECT_NE(reason.find("did not answer within 60 seconds"), std::string::npos) << reason;
    EXPECT_GE(window_->Watchdog().IdleSeconds, before + 60) << "our own page reset the idle count";
    EXPECT_NE(OwnPagePart("next").find("in about 4 minutes"), std::string::npos) << OwnPagePart("next");

    // Another choice is carried out at once.
    Choose("av4");
    EXPECT_TRUE(WaitForPage(server.Uri("/")));
}

// The image page's picture from a server that never answers is given up on
// like a page: our page names the picture and the silence.
TEST_F(FailurePagesTest, SilentPictureServerIsGivenUpOn) {
    server.On("/data/640x480/2xus_sf.gif", LoopbackServer::Silence());
    Choose("MnuFronts");
    ASSERT_TRUE(server.WaitForRequest("/data/640x480/2xus_sf.gif"));
    RunFor(200ms);
    Tick(60);
    const std::string reason = WaitForOwnPage(FileUri(appDirectory / "temp.htm"));
    EXPECT_NE(reason.find("The picture's server did not answer within 60 seconds"), std::string::npos) << reason;
    EXPECT_EQ(OwnPagePart("address"), server.Uri("/data/640x480/2xus_sf.gif"));
}

// A page whose body never ends is shown as far as it came; the window still
// takes the next choice.
TEST_F(FailurePagesTest, PageThatNeverFinishesLeavesTheWindowFree) {
    // More than the engine reads before it decides what the content is.
    server.On("/regional/world/historical.php",
              LoopbackServer::Answer{.Body = "<!DOCTYPE html><title>Slow</title><h1 id=slow>Coming</h1><!--" +
                                             std::string(4096, ' ') + "-->",
                                     .Endless = true});
    Choose("qk3");
    ASSERT_TRUE(RunUntil([&] { return Evaluate("document.getElementById('slow')?.textContent") == "Coming"; }));
    EXPECT_TRUE(webkit_web_view_is_loading(View()));
    Tick(70);  // it answered: no failure page
    RunFor(300ms);
    EXPECT_EQ(OwnPagePart("reason"), "");
    Choose("av2");
    EXPECT_TRUE(WaitForPage(server.Uri("/std_brief/")));
}

// The local warnings page keeps its 150-second refresh when it fails: our
// page stands in for it under its path.
TEST_F(FailurePagesTest, MissingWarningsPageKeepsThe150SecondRefresh) {
    const auto warnings = appDirectory / "WeatherWarnings.htm";
    std::filesystem::remove(warnings);
    webkit_web_view_load_uri(View(), FileUri(warnings).c_str());  // as a link on a local page does
    EXPECT_FALSE(WaitForOwnPage(FileUri(warnings)).empty());
    ASSERT_TRUE(RunUntil([&] { return window_->Watchdog().LastTitle == warnings.string(); }));
    EXPECT_NE(OwnPagePart("next").find("in about 3 minutes"), std::string::npos) << OwnPagePart("next");

    window_->Watchdog().ResetIdle();
    TickToARefreshAt(IdleWatchdog::WarningsRefreshSeconds);
}

// A web process that dies under the page (the kernel's out-of-memory
// killer, a crash) leaves our page, not a blank view; ReLoad brings the page
// back in a fresh process.
TEST_F(FailurePagesTest, WebProcessThatDiesLeavesOwnPage) {
    Choose("av1");
    const std::string product = server.Uri("/static/links/");
    ASSERT_TRUE(WaitForPage(product));
    // Every web process of this program goes; the view's is among them.
    // (Below this one, through the sandbox's two bubblewrap processes.)
    int killed = 0;
    for (const auto& [pid, stat] : Descendants(::getpid()))
        if (stat.Name == WebProcessName) killed += ::kill(pid, SIGKILL) == 0;
    ASSERT_GT(killed, 0) << "no web process found";
    const std::string reason = WaitForOwnPage(product);
    EXPECT_NE(reason.find("ended unexpectedly"), std::string::npos) << reason;
    EXPECT_EQ(Evaluate("document.querySelector('h1').textContent"), "Links cannot be shown");
    const int before = server.Count("/static/links/");
    Activate("reload");
    EXPECT_TRUE(server.WaitForRequest("/static/links/", before));
    EXPECT_TRUE(RunUntil([&] { return Evaluate("document.title") == "/static/links/"; }));
}

struct RedirectCase {
    const char* Name;
    const char* To;
    const char* Reason;  // words the reason must hold
};

const RedirectCase RedirectCases[] = {
    {"ToALocalFile", "file:///etc/passwd", "a file on this computer"},
    {"ToADataAddress", "data:text/html,<h1 id=planted>Planted</h1>", "data:"},
    {"ToAScript", "javascript:document.write('planted')", "javascript:"},
    {"ToFtp", "ftp://127.0.0.1/pub/file", "ftp:"},
    {"ToAnUnknownScheme", "weather:radar", "weather:"},
};

class RefusedRedirectTest : public HostilePageFixture, public ::testing::WithParamInterface<RedirectCase> {};

// Whatever was shown before (here our page for another product) gives way
// to our page for the product, with the redirect's own reason.
TEST_P(RefusedRedirectTest, GetsOwnPageWithItsReason) {
    const RedirectCase& row = GetParam();
    server.On("/std_brief/", LoopbackServer::Page("", SOUP_STATUS_NOT_FOUND));
    Choose("av2");
    ASSERT_NE(WaitForOwnPage(server.Uri("/std_brief/")).find("404"), std::string::npos);
    server.On("/static/links/", LoopbackServer::Redirect(row.To));
    Choose("av1");
    ASSERT_TRUE(server.WaitForRequest("/static/links/"));
    const std::string reason = WaitForOwnPage(server.Uri("/static/links/"));
    EXPECT_NE(reason.find(row.Reason), std::string::npos) << reason;
    EXPECT_EQ(Evaluate("document.querySelector('h1').textContent"), "Links cannot be shown");
    EXPECT_EQ(Evaluate("document.getElementById('planted')"), "");
    // The next refresh asks the product's own address again.
    const int before = server.Count("/static/links/");
    TickToTheIdleRefresh();
    EXPECT_TRUE(server.WaitForRequest("/static/links/", before));
    EXPECT_FALSE(WaitForOwnPage(server.Uri("/static/links/")).empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedRedirectTest, ::testing::ValuesIn(RedirectCases),
                         [](const auto& instance) { return std::string(instance.param.Name); });

// A port the engine will not connect to gives an empty page (WebKit 2.50)
// or a refusal of the load (2.54); either way the person is told why. Newer
// WebKit reports a redirect to a file (ToALocalFile above) with the same
// refusal: here the port refused is the product's own.
class RefusedPortTest : public HostilePageFixture {
protected:
    void SetUp() override { StartWindow("AviationWeather=127.0.0.1:9\n"); }
};

TEST_F(RefusedPortTest, IsNamedOnOwnPage) {
    Choose("av1");
    const std::string reason = WaitForOwnPage("http://127.0.0.1:9/static/links/");
    EXPECT_NE(reason.find("does not connect to port 9"), std::string::npos) << reason;
    EXPECT_EQ(Evaluate("document.querySelector('h1').textContent"), "Links cannot be shown");
    EXPECT_TRUE(OpenMessages().empty());
}

// A page that says it is 2 GB long is refused before it is read, for its size.
TEST_F(FailurePagesTest, HugePageIsRefusedForItsSize) {
    server.On("/regional/world/historical.php", [](SoupServerMessage* message) {
        soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
        SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
        soup_message_headers_set_content_length(headers, goffset(2048) * 1024 * 1024);
        soup_message_headers_set_content_type(headers, "text/plain", nullptr);
        const std::string start = "Huge " + std::string(8192, 'x');  // and no more comes
        soup_message_body_append(soup_server_message_get_response_body(message), SOUP_MEMORY_COPY, start.data(),
                                 start.size());
    });
    Choose("qk3");
    const std::string reason = WaitForOwnPage(server.Uri("/regional/world/historical.php"));
    EXPECT_NE(reason.find("too large to show: the server sends 2048 MB"), std::string::npos) << reason;
}

}  // namespace
}  // namespace nimbrel::testing
