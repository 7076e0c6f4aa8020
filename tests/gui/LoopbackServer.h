#pragma once

#include <libsoup/soup.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace nimbrel::testing {

// An HTTP server on loopback standing in for every public host, started by
// the test that owns it and gone with it. Every suite that needs a server
// uses this one.
//
// Routes: a path (without its query) is answered by a canned Answer or by a
// Handler of the test's own. A path without a route gets what the test set
// with OnEveryOtherPath, else an ordinary page: "/" the home page (titled
// HomeTitle), an image path a 1 by 1 GIF, anything else a page titled with
// its target. Nothing may be cached, so every reload reaches the server.
//
// The request log holds every request's target in order of arrival: the
// path and "?query" when there is one; "CONNECT host" for a tunnel asked of
// it as a proxy (refused with 403); and "aborted PATH" when a client gave up
// on a request before its answer was complete (as far as the server learns
// it: when it writes to the client, or the client closes the connection).
//
// Everything runs on the test's main loop (RunUntil and the waits below
// turn it), and a route may be added or replaced at any time:
//   server.On("/std_brief/", LoopbackServer::Page("<h1>Oops</h1>", SOUP_STATUS_INTERNAL_SERVER_ERROR));
//   server.On("/ois/", LoopbackServer::Answer{.Body = "late", .Delay = 2s});
//   Choose("av2");
//   ASSERT_TRUE(server.WaitForRequest("/std_brief/"));
class LoopbackServer {
public:
    // What a route answers.
    struct Answer {
        guint Status = SOUP_STATUS_OK;
        std::string Type = "text/html";
        std::string Body{};
        // Added to the answer's headers, after "Cache-Control: no-store".
        std::vector<std::pair<std::string, std::string>> Headers{};
        // Answered only after this long; the request waits meanwhile.
        std::chrono::milliseconds Delay{0};
        // Taken and never answered at all: no status, no headers, no body.
        bool Silent = false;
        // Left open after Body, so the load never finishes; with Trickle,
        // that text follows every 200 ms for as long as the client stays (a
        // server learns that the client has gone only when it writes again).
        bool Endless = false;
        std::string Trickle{};
    };
    // Full control of the answer, for what no Answer says; the request is
    // in the log already when it is called.
    using Handler = std::function<void(SoupServerMessage*)>;

    // Listens on a free port of `host`, a loopback address: another host on
    // 127.0.0.0/8 is another site to the web engine.
    explicit LoopbackServer(const std::string& host = "127.0.0.1");
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    std::string HostAndPort() const { return host_ + ":" + std::to_string(port_); }
    int Port() const { return port_; }
    // "http://host:port" and `path`.
    std::string Uri(const std::string& path) const { return "http://" + HostAndPort() + path; }
    // The same routes over HTTPS with a self-signed certificate, from a
    // second server started on first use.
    std::string SecureUri(const std::string& path) const;
    // An address on loopback where nothing listens.
    static std::string RefusingUri();

    void On(const std::string& path, Answer answer);
    void On(const std::string& path, Handler handler);
    // For every path without a route of its own, an answer made for it.
    void OnEveryOtherPath(std::function<Answer(const std::string& path)> answer);

    // Canned answers.
    static Answer Page(const std::string& body, guint status = SOUP_STATUS_OK);
    static Answer Attachment(const std::string& fileName, const std::string& body,
                             const std::string& type = "application/vnd.google-earth.kmz");
    static Answer Redirect(const std::string& to);
    static Answer Silence();

    // The request log, as above.
    const std::vector<std::string>& Requests() const { return requests_; }
    int Count(const std::string& target) const;
    // Runs the main loop until `target` has been asked for more than `before` times.
    bool WaitForRequest(const std::string& target, int before = 0,
                        std::chrono::milliseconds timeout = std::chrono::seconds(15)) const;

    static constexpr const char* HomeTitle = "Stand-in home";

private:
    struct Route {
        Answer Canned;
        Handler Custom;
    };

    SoupServer* NewServer(GTlsCertificate* certificate);
    static void OnRequest(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer self);
    static void OnAborted(SoupServer*, SoupServerMessage* message, gpointer self);
    static gboolean OnTrickle(gpointer self);
    Answer OrdinaryAnswer(const std::string& path, const std::string& target) const;
    void Respond(SoupServerMessage* message, const Answer& answer);
    void Forget(SoupServerMessage* message);

    std::string host_;
    SoupServer* server_ = nullptr;
    SoupServer* secure_ = nullptr;
    int port_ = 0;
    int securePort_ = 0;
    std::map<std::string, Route> routes_;
    std::function<Answer(const std::string&)> everyOtherPath_;
    std::vector<std::string> requests_;
    // Answers still being given: delayed (with their timer) or trickling.
    struct Pending {
        SoupServerMessage* Message;
        guint Timer;  // 0 once answered
        Answer Given;
    };
    std::vector<Pending> pending_;
    guint trickle_ = 0;
};

}  // namespace nimbrel::testing
