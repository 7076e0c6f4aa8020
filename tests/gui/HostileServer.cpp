#include "HostileServer.h"

#include <gio/gio.h>

#include "Harness.h"

namespace nimbrel::testing {
namespace {

void Respond(SoupServerMessage* message, guint status, const char* type, const std::string& body) {
    soup_message_headers_append(soup_server_message_get_response_headers(message), "Cache-Control", "no-store");
    soup_server_message_set_status(message, status, nullptr);
    soup_server_message_set_response(message, type, SOUP_MEMORY_COPY, body.data(), body.size());
}

}  // namespace

HostileServer::HostileServer() : server_(soup_server_new(nullptr, nullptr)) {
    soup_server_add_handler(server_, nullptr, OnRequest, this, nullptr);
    port_ = ListenOnLoopback(server_);
}

HostileServer::~HostileServer() {
    for (SoupServer* server : {server_, secure_}) {
        if (!server) continue;
        soup_server_disconnect(server);
        g_object_unref(server);
    }
}

std::string HostileServer::SecureUri(const std::string& path) const {
    if (!secure_) {
        g_autoptr(GError) error = nullptr;
        g_autoptr(GTlsCertificate) certificate =
            g_tls_certificate_new_from_file(NIMBREL_TEST_FIXTURES "/self-signed.pem", &error);
        if (!certificate) g_error("the test certificate cannot be read: %s", error->message);
        auto* self = const_cast<HostileServer*>(this);
        self->secure_ = soup_server_new("tls-certificate", certificate, nullptr);
        soup_server_add_handler(self->secure_, nullptr, OnRequest, self, nullptr);
        self->securePort_ = ListenOnLoopback(self->secure_, SOUP_SERVER_LISTEN_HTTPS);
    }
    return "https://127.0.0.1:" + std::to_string(securePort_) + path;
}

std::string HostileServer::RefusingUri() {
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

int HostileServer::Count(const std::string& path) const {
    int count = 0;
    for (const auto& request : requests_) count += request == path;
    return count;
}

bool HostileServer::WaitFor(const std::string& path, int before, std::chrono::milliseconds timeout) const {
    return RunUntil([&] { return Count(path) > before; }, timeout);
}

HostileServer::Answer HostileServer::Page(const std::string& body, guint status) {
    return [body, status](SoupServerMessage* message) { Respond(message, status, "text/html", body); };
}

HostileServer::Answer HostileServer::Attachment(const std::string& fileName, const std::string& body,
                                                const std::string& type) {
    return [=](SoupServerMessage* message) {
        soup_message_headers_append(soup_server_message_get_response_headers(message), "Content-Disposition",
                                    ("attachment; filename=\"" + fileName + "\"").c_str());
        Respond(message, SOUP_STATUS_OK, type.c_str(), body);
    };
}

HostileServer::Answer HostileServer::Redirect(const std::string& to) {
    return [to](SoupServerMessage* message) {
        soup_server_message_set_redirect(message, SOUP_STATUS_FOUND, to.c_str());
    };
}

HostileServer::Answer HostileServer::Silence() {
    return [](SoupServerMessage* message) { soup_server_message_pause(message); };
}

void HostileServer::OnRequest(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer self) {
    auto* server = static_cast<HostileServer*>(self);
    server->requests_.emplace_back(path);
    if (const auto answer = server->answers_.find(path); answer != server->answers_.end()) {
        answer->second(message);
        return;
    }
    if (IsImagePath(path)) {
        Respond(message, SOUP_STATUS_OK, "image/gif", std::string(SmallGif()));
        return;
    }
    const std::string title = std::string(path) == "/" ? HomeTitle : path;
    g_autofree char* escaped = g_markup_escape_text(title.c_str(), -1);
    Respond(message, SOUP_STATUS_OK, "text/html",
            std::string("<!DOCTYPE html><html><head><title>") + escaped + "</title></head><body><h1>" + escaped +
                "</h1></body></html>");
}

}  // namespace nimbrel::testing
