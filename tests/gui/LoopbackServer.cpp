#include "LoopbackServer.h"

#include <gio/gio.h>

#include <algorithm>

#include "Harness.h"

namespace nimbrel::testing {
namespace {

// A 1 by 1 GIF: every image path gets it, whatever its extension says.
constexpr unsigned char Gif[] = {
    0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0xff, 0xff, 0xff,
    0x00, 0x00, 0x00, 0x21, 0xf9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00,
    0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b};

bool IsImagePath(std::string_view path) {
    for (const char* extension : {".gif", ".GIF", ".jpg", ".JPG", ".png"})
        if (path.ends_with(extension)) return true;
    return false;
}

int Listen(SoupServer* server, const std::string& host, SoupServerListenOptions options) {
    g_autoptr(GSocketAddress) address = g_inet_socket_address_new_from_string(host.c_str(), 0);
    g_autoptr(GError) error = nullptr;
    if (!address || !soup_server_listen(server, address, options, &error))
        g_error("the test server cannot listen on %s: %s", host.c_str(), error ? error->message : "no such address");
    // The port from the listening socket itself: libsoup 3.2's
    // soup_server_get_uris keeps the address it reads and never frees it.
    GSList* listeners = soup_server_get_listeners(server);
    g_autoptr(GSocketAddress) bound = g_socket_get_local_address(G_SOCKET(listeners->data), nullptr);
    g_slist_free(listeners);
    return bound ? g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound)) : 0;
}

struct DelayedAnswer {
    LoopbackServer* Server;
    SoupServerMessage* Message;
};

}  // namespace

LoopbackServer::LoopbackServer(const std::string& host) : host_(host) {
    server_ = NewServer(nullptr);
    port_ = Listen(server_, host_, SoupServerListenOptions(0));
}

LoopbackServer::~LoopbackServer() {
    if (trickle_) g_source_remove(trickle_);
    for (const Pending& pending : pending_) {
        if (pending.Timer) g_source_remove(pending.Timer);
        g_object_unref(pending.Message);
    }
    for (SoupServer* server : {server_, secure_}) {
        if (!server) continue;
        g_signal_handlers_disconnect_by_data(server, this);
        soup_server_disconnect(server);
        g_object_unref(server);
    }
}

SoupServer* LoopbackServer::NewServer(GTlsCertificate* certificate) {
    SoupServer* server = certificate ? soup_server_new("tls-certificate", certificate, nullptr)
                                     : soup_server_new(nullptr, nullptr);
    soup_server_add_handler(server, nullptr, OnRequest, this, nullptr);
    g_signal_connect(server, "request-aborted", G_CALLBACK(OnAborted), this);
    return server;
}

std::string LoopbackServer::SecureUri(const std::string& path) const {
    if (!secure_) {
        g_autoptr(GError) error = nullptr;
        g_autoptr(GTlsCertificate) certificate =
            g_tls_certificate_new_from_file(NIMBREL_TEST_FIXTURES "/self-signed.pem", &error);
        if (!certificate) g_error("the test certificate cannot be read: %s", error->message);
        auto* self = const_cast<LoopbackServer*>(this);
        self->secure_ = self->NewServer(certificate);
        self->securePort_ = Listen(self->secure_, host_, SOUP_SERVER_LISTEN_HTTPS);
    }
    return "https://" + host_ + ":" + std::to_string(securePort_) + path;
}

std::string LoopbackServer::RefusingUri() {
    // A port that was just free: bound, read and closed again.
    g_autoptr(GSocket) socket = g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr);
    g_autoptr(GInetAddress) loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    g_autoptr(GSocketAddress) any = g_inet_socket_address_new(loopback, 0);
    g_socket_bind(socket, any, FALSE, nullptr);
    g_autoptr(GSocketAddress) bound = g_socket_get_local_address(socket, nullptr);
    const int port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
    g_socket_close(socket, nullptr);
    return "http://127.0.0.1:" + std::to_string(port) + "/";
}

void LoopbackServer::On(const std::string& path, Answer answer) { routes_[path] = {std::move(answer), {}}; }

void LoopbackServer::On(const std::string& path, Handler handler) { routes_[path] = {{}, std::move(handler)}; }

void LoopbackServer::OnEveryOtherPath(std::function<Answer(const std::string& path)> answer) {
    everyOtherPath_ = std::move(answer);
}

LoopbackServer::Answer LoopbackServer::Page(const std::string& body, guint status) {
    return {.Status = status, .Body = body};
}

LoopbackServer::Answer LoopbackServer::Attachment(const std::string& fileName, const std::string& body,
                                                  const std::string& type) {
    return {.Type = type,
            .Body = body,
            .Headers = {{"Content-Disposition", "attachment; filename=\"" + fileName + "\""}}};
}

LoopbackServer::Answer LoopbackServer::Redirect(const std::string& to) {
    return {.Status = SOUP_STATUS_FOUND, .Headers = {{"Location", to}}};
}

LoopbackServer::Answer LoopbackServer::Silence() { return {.Silent = true}; }

int LoopbackServer::Count(const std::string& target) const {
    return static_cast<int>(std::count(requests_.begin(), requests_.end(), target));
}

bool LoopbackServer::WaitForRequest(const std::string& target, int before, std::chrono::milliseconds timeout) const {
    return RunUntil([&] { return Count(target) > before; }, timeout);
}

LoopbackServer::Answer LoopbackServer::OrdinaryAnswer(const std::string& path, const std::string& target) const {
    if (everyOtherPath_) return everyOtherPath_(path);
    if (IsImagePath(path)) return {.Type = "image/gif", .Body = std::string(reinterpret_cast<const char*>(Gif), sizeof Gif)};
    const std::string title = target == "/" ? HomeTitle : target;
    g_autofree char* escaped = g_markup_escape_text(title.c_str(), -1);
    return Page(std::string("<!DOCTYPE html><html><head><title>") + escaped + "</title></head><body><h1>" + escaped +
                "</h1></body></html>");
}

void LoopbackServer::OnRequest(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*,
                               gpointer self) {
    auto* server = static_cast<LoopbackServer*>(self);
    GUri* uri = soup_server_message_get_uri(message);
    if (g_str_equal(soup_server_message_get_method(message), "CONNECT")) {
        server->requests_.push_back(std::string("CONNECT ") + (g_uri_get_host(uri) ? g_uri_get_host(uri) : ""));
        soup_server_message_set_status(message, SOUP_STATUS_FORBIDDEN, nullptr);
        return;
    }
    std::string target = path;
    if (const char* query = g_uri_get_query(uri)) target += std::string("?") + query;
    server->requests_.push_back(target);

    const auto route = server->routes_.find(path);
    if (route == server->routes_.end()) {
        server->Respond(message, server->OrdinaryAnswer(path, target));
    } else if (route->second.Custom) {
        route->second.Custom(message);
    } else {
        server->Respond(message, route->second.Canned);
    }
}

void LoopbackServer::Respond(SoupServerMessage* message, const Answer& answer) {
    if (answer.Silent) {
        soup_server_message_pause(message);
        return;
    }
    if (answer.Delay.count() > 0) {
        Answer now = answer;
        now.Delay = {};
        soup_server_message_pause(message);
        const guint timer = g_timeout_add_full(
            G_PRIORITY_DEFAULT, static_cast<guint>(answer.Delay.count()),
            +[](gpointer data) -> gboolean {
                auto* delayed = static_cast<DelayedAnswer*>(data);
                LoopbackServer* server = delayed->Server;
                const auto pending = std::find_if(server->pending_.begin(), server->pending_.end(),
                                                  [&](const Pending& p) { return p.Message == delayed->Message; });
                if (pending != server->pending_.end()) {
                    pending->Timer = 0;
                    const Answer given = pending->Given;
                    SoupServerMessage* waiting = pending->Message;
                    server->Respond(waiting, given);
                    soup_server_message_unpause(waiting);
                    if (given.Trickle.empty() || !given.Endless) server->Forget(waiting);
                }
                return G_SOURCE_REMOVE;
            },
            new DelayedAnswer{this, message}, +[](gpointer data) { delete static_cast<DelayedAnswer*>(data); });
        pending_.push_back({SOUP_SERVER_MESSAGE(g_object_ref(message)), timer, std::move(now)});
        return;
    }

    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    for (const auto& [name, value] : answer.Headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
    soup_server_message_set_status(message, answer.Status, nullptr);
    if (!answer.Endless) {
        soup_server_message_set_response(message, answer.Type.c_str(), SOUP_MEMORY_COPY, answer.Body.data(),
                                         answer.Body.size());
        return;
    }
    soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
    soup_message_headers_set_content_type(headers, answer.Type.c_str(), nullptr);
    soup_message_body_append(soup_server_message_get_response_body(message), SOUP_MEMORY_COPY, answer.Body.data(),
                             answer.Body.size());
    if (answer.Trickle.empty()) return;
    const bool known = std::any_of(pending_.begin(), pending_.end(), [&](const Pending& p) { return p.Message == message; });
    if (!known) pending_.push_back({SOUP_SERVER_MESSAGE(g_object_ref(message)), 0, answer});
    if (!trickle_) trickle_ = g_timeout_add(200, OnTrickle, this);
}

gboolean LoopbackServer::OnTrickle(gpointer self) {
    auto* server = static_cast<LoopbackServer*>(self);
    for (const Pending& pending : server->pending_) {
        if (pending.Timer || pending.Given.Trickle.empty()) continue;
        soup_message_body_append(soup_server_message_get_response_body(pending.Message), SOUP_MEMORY_COPY,
                                 pending.Given.Trickle.data(), pending.Given.Trickle.size());
        soup_server_message_unpause(pending.Message);
    }
    return G_SOURCE_CONTINUE;
}

void LoopbackServer::OnAborted(SoupServer*, SoupServerMessage* message, gpointer self) {
    auto* server = static_cast<LoopbackServer*>(self);
    server->requests_.push_back(std::string("aborted ") + g_uri_get_path(soup_server_message_get_uri(message)));
    server->Forget(message);
}

void LoopbackServer::Forget(SoupServerMessage* message) {
    std::erase_if(pending_, [&](const Pending& pending) {
        if (pending.Message != message) return false;
        if (pending.Timer) g_source_remove(pending.Timer);
        g_object_unref(pending.Message);
        return true;
    });
}

}  // namespace nimbrel::testing
