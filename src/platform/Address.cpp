#include "Address.h"

#include <gio/gio.h>

#include <algorithm>
#include <iterator>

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

bool IsBadPort(int port) {
    static constexpr int BadPorts[] = {
        0,    1,    7,    9,    11,   13,   15,   17,   19,   20,   21,   22,   23,   25,   37,   42,   43,
        53,   69,   77,   79,   87,   95,   101,  102,  103,  104,  109,  110,  111,  113,  115,  117,  119,
        123,  135,  137,  139,  143,  161,  179,  389,  427,  465,  512,  513,  514,  515,  526,  530,  531,
        532,  540,  548,  554,  556,  563,  587,  601,  636,  989,  990,  993,  995,  1719, 1720, 1723, 2049,
        3659, 4045, 4190, 5060, 5061, 6000, 6566, 6665, 6666, 6667, 6668, 6669, 6679, 6697, 10080,
    };
    return std::find(std::begin(BadPorts), std::end(BadPorts), port) != std::end(BadPorts);
}

int WebPort(const std::string& uri) {
    g_autoptr(GUri) parsed = g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, nullptr);
    const char* scheme = parsed ? g_uri_get_scheme(parsed) : nullptr;
    if (!scheme) return -1;
    const bool https = g_ascii_strcasecmp(scheme, "https") == 0;
    if (!https && g_ascii_strcasecmp(scheme, "http") != 0) return -1;
    const int port = g_uri_get_port(parsed);
    return port >= 0 ? port : https ? 443 : 80;
}

}  // namespace nimbrel
