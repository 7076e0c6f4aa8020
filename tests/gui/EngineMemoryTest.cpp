#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <memory>

#include "WindowFixture.h"

namespace nimbrel::testing {
namespace {

// A site of its own on 127.0.0.N: the engine gives every site its own web
// process. Each page is titled with the address it was asked for.
class Site {
public:
    explicit Site(int lastByte) : server_(soup_server_new(nullptr, nullptr)) {
        soup_server_add_handler(server_, nullptr, OnRequest, this, nullptr);
        const std::string host = "127.0.0." + std::to_string(lastByte);
        g_autoptr(GSocketAddress) address = g_inet_socket_address_new_from_string(host.c_str(), 0);
        g_autoptr(GError) error = nullptr;
        if (!soup_server_listen(server_, address, SoupServerListenOptions(0), &error))
            g_error("the test site cannot listen on %s: %s", host.c_str(), error->message);
        GSList* uris = soup_server_get_uris(server_);
        url_ = "http://" + host + ":" + std::to_string(g_uri_get_port(static_cast<GUri*>(uris->data))) + "/";
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    }
    ~Site() {
        soup_server_disconnect(server_);
        g_object_unref(server_);
    }
    Site(const Site&) = delete;
    Site& operator=(const Site&) = delete;

    const std::string& Url() const { return url_; }
    int Requests() const { return requests_; }

private:
    static void OnRequest(SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer self) {
        auto* site = static_cast<Site*>(self);
        ++site->requests_;
        soup_message_headers_append(soup_server_message_get_response_headers(message), "Cache-Control", "no-store");
        soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
        const std::string page = "<!DOCTYPE html><title>" + site->url_ + "</title><h1>" + site->url_ +
                                 "</h1><p>" + std::string(4000, 'x') + "</p>";
        soup_server_message_set_response(message, "text/html", SOUP_MEMORY_COPY, page.data(), page.size());
    }

    SoupServer* server_;
    std::string url_;
    int requests_ = 0;
};

// The engine's web processes among this process's descendants.
int WebProcessCount() {
    std::map<pid_t, pid_t> parents;
    std::map<pid_t, std::string> names;
    std::unique_ptr<DIR, int (*)(DIR*)> proc(opendir("/proc"), closedir);
    while (dirent* entry = proc ? readdir(proc.get()) : nullptr) {
        const pid_t pid = std::atoi(entry->d_name);
        if (pid <= 0) continue;
        std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const auto open = text.find('('), close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 4 > text.size()) continue;
        names[pid] = text.substr(open + 1, close - open - 1);
        parents[pid] = std::atoi(text.c_str() + close + 4);
    }
    int count = 0;
    for (const auto& [pid, name] : names) {
        if (name != "WebKitWebProces") continue;
        for (pid_t up = parents[pid]; up > 1; up = parents.count(up) ? parents[up] : 0)
            if (up == ::getpid()) {
                ++count;
                break;
            }
    }
    return count;
}

class EngineMemoryTest : public WindowTest {
protected:
    bool Open(const std::string& url) {
        webkit_web_view_load_uri(window_->Browser(), url.c_str());
        return WaitForPage(url);
    }
    bool Back(const std::string& expected) {
        webkit_web_view_go_back(window_->Browser());
        return WaitForPage(expected);
    }
};

// Sites left behind keep no web process: by default the engine keeps one
// per site, for Back and for sites that may come again, and a window that
// wanders across the catalogue's hosts grows by one process each.
TEST_F(EngineMemoryTest, SitesLeftBehindKeepNoWebProcess) {
    std::vector<std::unique_ptr<Site>> sites;
    for (int lastByte = 2; lastByte <= 7; ++lastByte) sites.push_back(std::make_unique<Site>(lastByte));
    for (const auto& site : sites) ASSERT_TRUE(Open(site->Url())) << site->Url() << " shows " << CurrentUri();

    // One shows the page; the engine may hold one more ready for the next navigation.
    EXPECT_TRUE(RunUntil([] { return WebProcessCount() <= 2; }, 10s)) << WebProcessCount() << " web processes";
}

// Back still goes back, page by page, across sites: the page left behind is
// fetched again instead of kept.
TEST_F(EngineMemoryTest, BackReturnsToEachSiteLeftBehind) {
    Site first(2), second(3), third(4);
    for (const Site* site : {&first, &second, &third}) ASSERT_TRUE(Open(site->Url()));

    ASSERT_TRUE(Back(second.Url())) << CurrentUri();
    ASSERT_TRUE(Back(first.Url())) << CurrentUri();
    EXPECT_EQ(first.Requests(), 2) << "Back showed a kept copy, not the page as it is now";
    ASSERT_TRUE(Back(WebAddress("/"))) << CurrentUri();
    EXPECT_TRUE(webkit_web_view_can_go_forward(window_->Browser()));
    webkit_web_view_go_forward(window_->Browser());
    EXPECT_TRUE(WaitForPage(first.Url())) << CurrentUri();
}

}  // namespace
}  // namespace nimbrel::testing
