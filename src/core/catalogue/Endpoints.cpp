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
    for (std::size_t i = 0; i < EndpointCount; ++i) hosts_[i] = BuiltInEndpoints[i].Host;
}

const std::string& EndpointTable::Host(Endpoint key) const {
    return hosts_.at(static_cast<std::size_t>(key));
}

void EndpointTable::Override(Endpoint key, std::string host) {
    hosts_.at(static_cast<std::size_t>(key)) = std::move(host);
}

std::vector<SettingsProblem> ApplyEndpointSettings(std::string_view text, EndpointTable& table) {
    return WalkSettingsLines(
        text, EndpointWords, [](std::string_view key) { return EndpointByName(key).has_value(); },
        [&table](const SettingsLine& line) -> std::string {
            const auto endpoint = EndpointByName(line.Key);
            if (!endpoint) return "unknown key \"" + QuotedSettingsText(line.Key) + "\"";
            if (!IsHostName(line.Value))
                return "\"" + QuotedSettingsText(line.Value) + "\" is not a host name for " + std::string(line.Key) +
                       " (letters, digits, dots and hyphens, with an optional :port)";
            table.Override(*endpoint, std::string(line.Value));
            return {};
        });
}

std::string DescribeSettingsProblems(std::string_view file, const std::vector<SettingsProblem>& problems) {
    return DescribeSettingsProblems(EndpointWords, file, problems);
}

std::string LoadEndpointSettings(const std::string& path, EndpointTable& table) {
    const SettingsFileText file = ReadSettingsFile(path, EndpointWords);
    if (!file.Read) return file.Message;
    return DescribeSettingsProblems(path, ApplyEndpointSettings(file.Text, table));
}

}  // namespace nimbrel
