#include "SessionBus.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <vector>

#include "Descriptor.h"
#include "Texts.h"

namespace nimbrel {
namespace {

std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const auto end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// D-Bus escapes bytes in values as %XX.
std::optional<std::string> Unescape(std::string_view value) {
    std::string plain;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '%') {
            plain += value[i];
            continue;
        }
        if (i + 2 >= value.size()) return std::nullopt;
        const int high = HexDigit(value[i + 1]);
        const int low = HexDigit(value[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        plain += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return plain;
}

// Whether a Unix socket at `name` (abstract when the flag says so) is gone:
// no such file, or nothing listening on it. A socket that exists but
// refuses this user, or is busy, still counts as there.
bool SocketIsGone(const std::string& name, bool abstract) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;
    if (name.empty() || name.size() + offset >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path + offset, name.data(), name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + name.size() + (abstract ? 0 : 1));
    const Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket.IsOpen()) return false;
    return ::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), length) != 0 &&
           (errno == ENOENT || errno == ECONNREFUSED || errno == ENOTDIR);
}

// One part of an address, "unix:path=/run/user/1000/bus,guid=…".
bool PartIsGone(std::string_view part) {
    const auto colon = part.find(':');
    if (colon == std::string_view::npos || part.substr(0, colon) != "unix") return false;
    for (std::string_view pair : Split(part.substr(colon + 1), ',')) {
        const auto equals = pair.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = pair.substr(0, equals);
        if (key != "path" && key != "abstract") continue;
        const auto value = Unescape(pair.substr(equals + 1));
        return value && SocketIsGone(*value, key == "abstract");
    }
    return false;  // unix:dir=, unix:tmpdir=, unix:runtime=: nothing to try
}

}  // namespace

bool SessionBusIsGone(std::string_view address) {
    bool any = false;
    for (std::string_view part : Split(address, ';')) {
        if (part.empty()) continue;
        if (!PartIsGone(part)) return false;
        any = true;
    }
    return any;
}

void ForgetSessionBusThatIsGone() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address || !SessionBusIsGone(address)) return;
    std::cerr << texts::SessionBusGoneBefore << address << texts::SessionBusGoneAfter << std::endl;
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace nimbrel
