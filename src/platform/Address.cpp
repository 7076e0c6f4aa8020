#include "Address.h"

#include <gio/gio.h>

#include "Catalogue.h"

namespace nimbrel {

std::string ResolveAddress(const std::string& address, std::string& why) {
    if (!address.empty() && address.front() == '/') {
        g_autoptr(GError) error = nullptr;
        g_autofree char* uri = g_filename_to_uri(address.c_str(), nullptr, &error);
        if (!uri) {
            why = error->message;
            return {};
        }
        return uri;
    }
    std::string uri = HasScheme(address) ? address : "http://" + address;
    g_autoptr(GError) error = nullptr;
    if (!g_uri_is_valid(uri.c_str(), G_URI_FLAGS_NONE, &error)) {
        why = "The address \"" + address + "\" is not valid: " + error->message;
        return {};
    }
    return uri;
}

bool IsLoopbackHost(const std::string& host) {
    if (host == "localhost" || host.ends_with(".localhost")) return true;
    g_autoptr(GInetAddress) address = g_inet_address_new_from_string(host.c_str());
    return address && g_inet_address_get_is_loopback(address);
}

int WebPort(const std::string& uri) {
    g_autoptr(GUri) parsed = g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, nullptr);
    return WebPort(parsed);
}

int WebPort(GUri* uri) {
    const char* scheme = uri ? g_uri_get_scheme(uri) : nullptr;
    if (!scheme) return -1;
    const bool https = g_ascii_strcasecmp(scheme, "https") == 0;
    if (!https && g_ascii_strcasecmp(scheme, "http") != 0) return -1;
    const int port = g_uri_get_port(uri);
    return port >= 0 ? port : https ? 443 : 80;
}

}  // namespace nimbrel
