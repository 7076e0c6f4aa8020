#include "Endpoints.h"

#include <utility>

namespace nimbrel {
namespace {

struct EndpointRow {
    std::string_view Name;
    std::string_view Host;
};

#define NIMBREL_ENDPOINT_ROW(key, host) {#key, host},
constexpr EndpointRow BuiltInEndpoints[EndpointCount] = {NIMBREL_ENDPOINTS(NIMBREL_ENDPOINT_ROW)};
#undef NIMBREL_ENDPOINT_ROW

bool IsLabelCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

bool IsPort(std::string_view digits) {
    if (digits.empty() || digits.size() > 5) return false;
    unsigned value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value >= 1 && value <= 65535;
}

constexpr SettingsWords EndpointWords = {
    "endpoint settings", "endpoint settings file", "endpoints", "Key=host", "the built-in hosts are used",
    "keeps its built-in host", "keep their built-in hosts", "host",
};

}  // namespace

std::string_view EndpointName(Endpoint key) {
    return BuiltInEndpoints[static_cast<std::size_t>(key)].Name;
}

std::string_view BuiltInHost(Endpoint key) {
    return BuiltInEndpoints[static_cast<std::size_t>(key)].Host;
}

std::optional<Endpoint> EndpointByName(std::string_view name) {
    for (std::size_t i = 0; i < EndpointCount; ++i)
        if (BuiltInEndpoints[i].Name == name) return static_cast<Endpoint>(i);
    return std::nullopt;
}

bool IsHostName(std::string_view value) {
    std::string_view host = value;
    if (const auto colon = value.find(':'); colon != std::string_view::npos) {
        if (!IsPort(value.substr(colon + 1))) return false;
        host = value.substr(0, colon);
    }
    if (host.empty() || host.size() > 253) return false;
    std::size_t labelLength = 0;
    for (std::size_t i = 0; i <= host.size(); ++i) {
        if (i == host.size() || host[i] == '.') {
            if (labelLength == 0 || labelLength > 63) return false;
            if (host[i - 1] == '-' || host[i - labelLength] == '-') return false;
            labelLength = 0;
        } else if (IsLabelCharacter(host[i])) {
            ++labelLength;
        } else {
            return false;
        }
    }
    return true;
}

EndpointTable::EndpointTable() {
    for (std::size_t i = 0; i < EndpointCount; ++i) endpoints_[i].Host = BuiltInEndpoints[i].Host;
}

const std::string& EndpointTable::Host(Endpoint key) const {
    return endpoints_.at(static_cast<std::size_t>(key)).Host;
}

bool EndpointTable::Https(Endpoint key) const { return endpoints_.at(static_cast<std::size_t>(key)).Https; }

std::string_view EndpointTable::SchemePrefix(Endpoint key) const { return Https(key) ? "https://" : "http://"; }

SettingSource EndpointTable::Source(Endpoint key) const { return endpoints_.at(static_cast<std::size_t>(key)).Source; }

void EndpointTable::Override(Endpoint key, std::string host, bool https, SettingSource source) {
    endpoints_.at(static_cast<std::size_t>(key)) = {std::move(host), https, source};
}

std::optional<Endpoint> EndpointTable::KeyOfHost(std::string_view host) const {
    const auto same = [host](std::string_view other) {
        if (other.size() != host.size()) return false;
        for (std::size_t i = 0; i < host.size(); ++i)
            if ((host[i] | 0x20) != (other[i] | 0x20)) return false;  // host names are letters, digits, '.', '-', ':'
        return true;
    };
    for (std::size_t i = 0; i < EndpointCount; ++i)
        if (same(endpoints_[i].Host)) return static_cast<Endpoint>(i);
    return std::nullopt;
}

std::vector<SettingsProblem> ApplyEndpointSettings(std::string_view text, EndpointTable& table, SettingSource source) {
    return WalkSettingsLines(
        text, EndpointWords, [](std::string_view key) { return EndpointByName(key).has_value(); },
        [&table, source](const SettingsLine& line) -> std::string {
            const auto endpoint = EndpointByName(line.Key);
            if (!endpoint) return "unknown key \"" + QuotedSettingsText(line.Key) + "\"";
            // A bare host is plain http, as it always was; a scheme in front
            // says which one.
            std::string_view host = line.Value;
            bool https = false;
            const auto scheme = host.find("://");
            if (scheme != std::string_view::npos) {
                std::string name(host.substr(0, scheme));
                for (char& c : name) c = static_cast<char>(c | 0x20);
                https = name == "https";
                if (https || name == "http") host.remove_prefix(scheme + 3);
            }
            if (!IsHostName(host))
                return "\"" + QuotedSettingsText(line.Value) + "\" is not a host name for " + std::string(line.Key) +
                       " (letters, digits, dots and hyphens, with an optional :port, and https:// in front for https)";
            table.Override(*endpoint, std::string(host), https, source);
            return {};
        });
}

std::string DescribeSettingsProblems(std::string_view file, const std::vector<SettingsProblem>& problems) {
    return DescribeSettingsProblems(EndpointWords, file, problems);
}

std::string LoadEndpointSettings(const std::string& path, EndpointTable& table, SettingSource source) {
    const SettingsFileText file = ReadSettingsFile(path, EndpointWords);
    if (!file.Read) return file.Message;
    return DescribeSettingsProblems(path, ApplyEndpointSettings(file.Text, table, source));
}

}  // namespace nimbrel
