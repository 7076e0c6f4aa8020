#include "Endpoints.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sstream>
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

constexpr std::string_view SettingsGroup = "endpoints";
constexpr std::size_t MaxProblemsShown = 12;
// Text quoted from the file is cut to this many characters: a value of a
// megabyte would otherwise take the message box most of a minute to lay out.
constexpr std::size_t MaxQuotedCharacters = 60;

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

// The length of the well-formed UTF-8 sequence at the start of `text`, or 0.
std::size_t Utf8SequenceLength(std::string_view text) {
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xbf;  // the range of the second byte
    if (lead >= 0xc2 && lead <= 0xdf) length = 2;
    else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        if (lead == 0xe0) low = 0xa0;        // no overlong forms
        if (lead == 0xed) high = 0x9f;       // no surrogates
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0) low = 0x90;
        if (lead == 0xf4) high = 0x8f;       // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xbf) return 0;
    return length;
}

// Text from the file as a message may quote it: valid UTF-8 (a byte that is
// not text and a control character each become U+FFFD) and at most
// MaxQuotedCharacters characters, a longer one cut at a character's end and
// marked with an ellipsis.
std::string Quoted(std::string_view text) {
    constexpr std::string_view Replacement = "\xef\xbf\xbd";
    std::string shown;
    for (std::size_t characters = 0; !text.empty(); ++characters) {
        if (characters == MaxQuotedCharacters) return shown + "\xe2\x80\xa6";
        const std::size_t length = Utf8SequenceLength(text);
        const bool control = length == 1 && (static_cast<unsigned char>(text[0]) < 0x20 || text[0] == 0x7f);
        if (length == 0 || control) shown += Replacement;
        else shown += text.substr(0, length);
        text.remove_prefix(std::max<std::size_t>(length, 1));
    }
    return shown;
}

// "A", "A and B", "A, B and C".
std::string ListOfKeys(const std::vector<Endpoint>& keys) {
    std::string list;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i > 0) list += i + 1 == keys.size() ? " and " : ", ";
        list += EndpointName(keys[i]);
    }
    return list;
}

const char* FileKind(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

// The message for a file that is not read at all.
std::string Unused(const std::string& path, const std::string& what) {
    return "The endpoint settings file " + path + " " + what + "; the built-in hosts are used.";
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
    std::array<int, EndpointCount> setBy{};  // the last good line of each key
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
                problems.push_back({lineNumber, "unknown group [" + Quoted(group) +
                                                    "]; only [endpoints] is read, its lines are ignored"});
            continue;
        }
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) {
            problems.push_back({lineNumber, "not a Key=host line"});
            continue;
        }
        const std::string_view key = Trim(line.substr(0, equals));
        const std::string_view value = Trim(line.substr(equals + 1));
        const auto endpoint = EndpointByName(key);
        if (!inGroup) {
            if (group.empty()) problems.push_back({lineNumber, "stands before the [endpoints] group", endpoint});
            continue;
        }
        if (!endpoint) {
            problems.push_back({lineNumber, "unknown key \"" + Quoted(key) + "\""});
        } else if (!IsHostName(value)) {
            problems.push_back({lineNumber,
                                "\"" + Quoted(value) + "\" is not a host name for " + std::string(key) +
                                    " (letters, digits, dots and hyphens, with an optional :port)",
                                endpoint});
        } else {
            table.Override(*endpoint, std::string(value));
            setBy[static_cast<std::size_t>(*endpoint)] = lineNumber;
        }
    }
    for (auto& problem : problems)
        if (problem.Key) problem.KeySetBy = setBy[static_cast<std::size_t>(*problem.Key)];
    return problems;
}

std::string DescribeSettingsProblems(std::string_view file, const std::vector<SettingsProblem>& problems) {
    if (problems.empty()) return {};
    std::ostringstream message;
    message << "Some endpoint settings in " << file << " were not used:\n";
    // A file that is not a settings file at all must not make a message
    // taller than the screen, with its OK button out of reach.
    const std::size_t shown = std::min(problems.size(), MaxProblemsShown);
    std::vector<Endpoint> builtIn;
    std::vector<std::pair<Endpoint, int>> setByLine;
    std::array<bool, EndpointCount> told{};
    for (std::size_t i = 0; i < shown; ++i) {
        const SettingsProblem& problem = problems[i];
        if (problem.Line > 0) message << "\nline " << problem.Line << ": ";
        else message << "\n";
        message << problem.Reason;
        // What the key ends up with: a good line before or after this one may
        // have set it, and then its built-in host is not what is used.
        if (!problem.Key || std::exchange(told[static_cast<std::size_t>(*problem.Key)], true)) continue;
        if (problem.KeySetBy > 0) setByLine.emplace_back(*problem.Key, problem.KeySetBy);
        else builtIn.push_back(*problem.Key);
    }
    if (problems.size() > shown) message << "\n(and " << problems.size() - shown << " more)";
    if (!builtIn.empty() || !setByLine.empty()) message << "\n";
    if (!builtIn.empty())
        message << "\n" << ListOfKeys(builtIn)
                << (builtIn.size() == 1 ? " keeps its built-in host." : " keep their built-in hosts.");
    for (const auto& [key, line] : setByLine)
        message << "\n" << EndpointName(key) << " uses the host set on line " << line << ".";
    return message.str();
}

std::string LoadEndpointSettings(const std::string& path, EndpointTable& table) {
    const auto unreadable = [&path](int error) {
        return Unused(path, std::string("could not be read (") + std::strerror(error) + ")");
    };
    // A link is followed: a person may keep the file in a repository of
    // dotfiles and link it here. What it leads to must be a regular file;
    // anything else is refused before it is opened, since opening a device
    // can do something of its own (a tape rewinds, a modem line comes up).
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        const int error = errno;
        struct stat link {};
        if (error == ENOENT && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
            return Unused(path, "is a link to a file that does not exist");
        return error == ENOENT ? std::string{} : unreadable(error);
    }
    if (!S_ISREG(info.st_mode)) return Unused(path, std::string("is ") + FileKind(info.st_mode) + ", not a regular file");

    // The file may have been replaced since: it is opened without waiting (a
    // named pipe with no writer would otherwise hold the start for good) and
    // looked at again.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return errno == ENOENT ? std::string{} : unreadable(errno);
    const auto closeAnd = [fd](std::string message) {
        ::close(fd);
        return message;
    };
    const std::string tooLarge = "is larger than 1 MiB, too large for a settings file";
    if (::fstat(fd, &info) != 0) return closeAnd(unreadable(errno));
    if (!S_ISREG(info.st_mode))
        return closeAnd(Unused(path, std::string("is ") + FileKind(info.st_mode) + ", not a regular file"));
    if (static_cast<std::uintmax_t>(info.st_size) > MaxSettingsFileBytes) return closeAnd(Unused(path, tooLarge));

    // One byte more than the bound tells a file that has grown past it since.
    std::string text(MaxSettingsFileBytes + 1, '\0');
    std::size_t size = 0;
    while (size < text.size()) {
        const ssize_t count = ::read(fd, text.data() + size, text.size() - size);
        if (count == 0) break;
        if (count < 0) {
            if (errno == EINTR) continue;
            return closeAnd(unreadable(errno));
        }
        size += static_cast<std::size_t>(count);
    }
    ::close(fd);
    if (size > MaxSettingsFileBytes) return Unused(path, tooLarge);
    text.resize(size);
    return DescribeSettingsProblems(path, ApplyEndpointSettings(text, table));
}

}  // namespace nimbrel
