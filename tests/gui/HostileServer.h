#pragma once

#include <libsoup/soup.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace nimbrel::testing {

// An HTTP server on 127.0.0.1 for pages that misbehave on purpose, one way
// per path. A path without a way of its own is an ordinary page: "/" the
// home page, an image path a small GIF, anything else a page titled with
// its path. A second server beside it speaks HTTPS with a self-signed
// certificate.
class HostileServer {
public:
    using Answer = std::function<void(SoupServerMessage*)>;

    HostileServer();
    ~HostileServer();
    HostileServer(const HostileServer&) = delete;
    HostileServer& operator=(const HostileServer&) = delete;

    std::string HostAndPort() const { return "127.0.0.1:" + std::to_string(port_); }
    std::string Uri(const std::string& path) const { return "http://" + HostAndPort() + path; }
    std::string SecureUri(const std::string& path) const;
    // An address where nothing listens.
    static std::string RefusingUri();

    void On(const std::string& path, Answer answer) { answers_[path] = std::move(answer); }
    int Count(const std::string& path) const;
    bool WaitFor(const std::string& path, int before = 0, std::chrono::milliseconds timeout = std::chrono::seconds(15)) const;

    // Answers.
    static Answer Page(const std::string& body, guint status = SOUP_STATUS_OK);
    static Answer Attachment(const std::string& fileName, const std::string& body,
                             const std::string& type = "application/vnd.google-earth.kmz");
    static Answer Redirect(const std::string& to);
    static Answer Silence();  // never answers at all

    static constexpr const char* HomeTitle = "Stand-in home";

private:
    static void OnRequest(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer self);

    SoupServer* server_;
    SoupServer* secure_ = nullptr;
    int port_ = 0;
    int securePort_ = 0;
    std::map<std::string, Answer> answers_;
    std::vector<std::string> requests_;
};

}  // namespace nimbrel::testing
