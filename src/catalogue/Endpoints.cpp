#include "Endpoints.h"

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <sstream>

namespace nimbrel {
namespace {

struct EndpointRow {
    std::string_view Name;
    std::string_view Host;
};

#define NIMBREL_ENDPOINT_ROW(key, host) {#key, host},
constexpr EndpointRow BuiltInEndpoints[EndpointCount] = {NIMBREL_ENDPOINTS(NIMBREL_ENDPOINT_ROW)};
#undef NIMBREL_ENDPOINT_ROW

constexpr std::string_view SettingsGroup = "endpoints";
constexpr std::size_t MaxProblemsShown = 12;

std::string_view Trim(std::string_view text) {
    const auto blank = " \t\r";
    const auto first = text.find_first_not_of(blank);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blank) - first + 1);
}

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
    std::vector<SettingsProblem> problems;
    std::string_view group;
    bool inGroup = false;
    int lineNumber = 0;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view raw = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        ++lineNumber;

        const std::string_view line = Trim(raw);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            if (line.back() != ']') {
                problems.push_back({lineNumber, "a group header must end with \"]\""});
                group = line;  // its lines belong to no group we read
                inGroup = false;
                continue;
            }
            group = line.substr(1, line.size() - 2);
            inGroup = group == SettingsGroup;
            if (!inGroup)
                problems.push_back({lineNumber, "unknown group [" + std::string(group) +
                                                    "]; only [endpoints] is read, its lines are ignored"});
            continue;
        }
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) {
            problems.push_back({lineNumber, "not a Key=host line"});
            continue;
        }
        if (!inGroup) {
            if (group.empty())
                problems.push_back({lineNumber, "stands before the [endpoints] group"});
            continue;
        }
        const std::string_view key = Trim(line.substr(0, equals));
        const std::string_view value = Trim(line.substr(equals + 1));
        const auto endpoint = EndpointByName(key);
        if (!endpoint) {
            problems.push_back({lineNumber, "unknown key \"" + std::string(key) + "\""});
        } else if (!IsHostName(value)) {
            problems.push_back({lineNumber, "\"" + std::string(value) + "\" is not a host name for " +
                                                std::string(key) + " (letters, digits, dots and hyphens, "
                                                "with an optional :port)"});
        } else {
            table.Override(*endpoint, std::string(value));
        }
    }
    return problems;
}

std::string DescribeSettingsProblems(std::string_view file, const std::vector<SettingsProblem>& problems) {
    if (problems.empty()) return {};
    std::ostringstream message;
    message << "Some endpoint settings in " << file << " were not used:\n";
    // A file that is not a settings file at all must not make a message
    // taller than the screen, with its OK button out of reach.
    const std::size_t shown = std::min(problems.size(), MaxProblemsShown);
    for (std::size_t i = 0; i < shown; ++i) {
        if (problems[i].Line > 0) message << "\nline " << problems[i].Line << ": ";
        else message << "\n";
        message << problems[i].Reason;
    }
    if (problems.size() > shown) message << "\n(and " << problems.size() - shown << " more)";
    message << "\n\nThe keys concerned keep their built-in hosts.";
    return message.str();
}

std::string LoadEndpointSettings(const std::string& path, EndpointTable& table) {
    const auto unreadable = [&path](int error) {
        return DescribeSettingsProblems(path, {{0, std::string("the file could not be read: ") +
                                                       std::strerror(error)}});
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? std::string{} : unreadable(errno);
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count == 0) break;
        if (count < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            return unreadable(error);
        }
        text.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(fd);
    return DescribeSettingsProblems(path, ApplyEndpointSettings(text, table));
}

}  // namespace nimbrel
