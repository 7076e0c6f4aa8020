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

}  // namespace nimbrel
