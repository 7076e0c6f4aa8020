#include "SettingsText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <utility>

#include "Descriptor.h"
#include "SafeFileName.h"

namespace nimbrel {
namespace {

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

// "A", "A and B", "A, B and C".
std::string ListOfKeys(const std::vector<std::string>& keys) {
    std::string list;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i > 0) list += i + 1 == keys.size() ? " and " : ", ";
        list += keys[i];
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

constexpr std::string_view Utf8Mark = "\xef\xbb\xbf";

// A file saved as UTF-16 cannot be read line by line at all: it is told
// once, by the mark its editor wrote, not as one problem per line.
std::string_view Utf16Kind(std::string_view text) {
    if (text.starts_with("\xff\xfe")) return "UTF-16 (little-endian)";
    if (text.starts_with("\xfe\xff")) return "UTF-16 (big-endian)";
    return {};
}

bool IsUtf8(std::string_view text) {
    while (!text.empty()) {
        const std::size_t length = Utf8SequenceLength(text);
        if (length == 0) return false;
        text.remove_prefix(length);
    }
    return true;
}

}  // namespace

std::string QuotedSettingsText(std::string_view text) {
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

std::vector<SettingsProblem> WalkSettingsLines(std::string_view text, const SettingsWords& words,
                                               const std::function<bool(std::string_view key)>& isKey,
                                               const std::function<std::string(const SettingsLine&)>& takeLine) {
    std::vector<SettingsProblem> problems;
    // Several editors begin a UTF-8 file with a byte-order mark; it is no part of the first line.
    if (text.starts_with(Utf8Mark)) text.remove_prefix(Utf8Mark.size());
    if (const std::string_view kind = Utf16Kind(text); !kind.empty()) {
        problems.push_back({0, "the file is " + std::string(kind) + " text; settings files are read as UTF-8 only, so " +
                               std::string(words.Fallback) + ". Save it as UTF-8."});
        return problems;
    }
    std::map<std::string, int, std::less<>> setBy;  // the last good line of each key
    const auto keyOf = [&isKey](std::string_view key) { return isKey(key) ? std::string(key) : std::string(); };
    const std::string groupHeader = "[" + std::string(words.Group) + "]";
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
        if (!IsUtf8(line)) {
            // Another encoding (Latin-1, say): its key or value would be wrong, not just oddly shown.
            const auto equals = line.find('=');
            const std::string_view key = Trim(line.substr(0, equals));
            problems.push_back({lineNumber, "not UTF-8 text: save the file as UTF-8",
                                inGroup && equals != std::string_view::npos ? keyOf(key) : std::string()});
            continue;
        }
        if (line.front() == '[') {
            if (line.back() != ']') {
                problems.push_back({lineNumber, "a group header must end with \"]\""});
                group = line;  // its lines belong to no group we read
                inGroup = false;
                continue;
            }
            group = line.substr(1, line.size() - 2);
            inGroup = group == words.Group;
            if (!inGroup)
                problems.push_back({lineNumber, "unknown group [" + QuotedSettingsText(group) + "]; only " +
                                                    groupHeader + " is read, its lines are ignored"});
            continue;
        }
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) {
            problems.push_back({lineNumber, "not a " + std::string(words.LineForm) + " line"});
            continue;
        }
        const SettingsLine setting{lineNumber, Trim(line.substr(0, equals)), Trim(line.substr(equals + 1))};
        if (!inGroup) {
            if (group.empty())
                problems.push_back({lineNumber, "stands before the " + groupHeader + " group", keyOf(setting.Key)});
            continue;
        }
        if (std::string reason = takeLine(setting); !reason.empty())
            problems.push_back({lineNumber, std::move(reason), keyOf(setting.Key)});
        else
            setBy[std::string(setting.Key)] = lineNumber;
    }
    for (auto& problem : problems)
        if (const auto found = setBy.find(problem.Key); !problem.Key.empty() && found != setBy.end())
            problem.KeySetBy = found->second;
    return problems;
}

std::string DescribeSettingsProblems(const SettingsWords& words, std::string_view file,
                                     const std::vector<SettingsProblem>& problems) {
    if (problems.empty()) return {};
    std::ostringstream message;
    message << "Some " << words.Settings << " in " << file << " were not used:\n";
    // A file that is not a settings file at all must not make a message
    // taller than the screen, with its OK button out of reach.
    const std::size_t shown = std::min(problems.size(), MaxProblemsShown);
    std::vector<std::string> builtIn;
    std::vector<std::pair<std::string, int>> setByLine;
    std::set<std::string> told;
    for (std::size_t i = 0; i < shown; ++i) {
        const SettingsProblem& problem = problems[i];
        if (problem.Line > 0) message << "\nline " << problem.Line << ": ";
        else message << "\n";
        message << problem.Reason;
        // What the key ends up with: a good line before or after this one may
        // have set it, and then its built-in value is not what is used.
        if (problem.Key.empty() || !told.insert(problem.Key).second) continue;
        if (problem.KeySetBy > 0) setByLine.emplace_back(problem.Key, problem.KeySetBy);
        else builtIn.push_back(problem.Key);
    }
    if (problems.size() > shown) message << "\n(and " << problems.size() - shown << " more)";
    if (!builtIn.empty() || !setByLine.empty()) message << "\n";
    if (!builtIn.empty())
        message << "\n" << ListOfKeys(builtIn) << " " << (builtIn.size() == 1 ? words.KeepsOne : words.KeepMany) << ".";
    for (const auto& [key, line] : setByLine)
        message << "\n" << key << " uses the " << words.Setting << " set on line " << line << ".";
    return message.str();
}

SettingsFileText ReadSettingsFile(const std::string& path, const SettingsWords& words) {
    // The message for a file that is not read at all.
    const auto unused = [&](const std::string& what) {
        return SettingsFileText{false, {}, "The " + std::string(words.File) + " " + path + " " + what + "; " +
                                               std::string(words.Fallback) + "."};
    };
    const auto unreadable = [&unused](int error) {
        return unused(std::string("could not be read (") + std::strerror(error) + ")");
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
            return unused("is a link to a file that does not exist");
        return error == ENOENT ? SettingsFileText{} : unreadable(error);
    }
    if (!S_ISREG(info.st_mode)) return unused(std::string("is ") + FileKind(info.st_mode) + ", not a regular file");

    // The file may have been replaced since: it is opened without waiting (a
    // named pipe with no writer would otherwise hold the start for good) and
    // looked at again.
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    const int fd = file.Get();
    if (fd < 0) return errno == ENOENT ? SettingsFileText{} : unreadable(errno);
    const std::string tooLarge = "is larger than 1 MiB, too large for a settings file";
    if (::fstat(fd, &info) != 0) return unreadable(errno);
    if (!S_ISREG(info.st_mode)) return unused(std::string("is ") + FileKind(info.st_mode) + ", not a regular file");
    if (static_cast<std::uintmax_t>(info.st_size) > MaxSettingsFileBytes) return unused(tooLarge);

    // One byte more than the bound tells a file that has grown past it since.
    std::string text(MaxSettingsFileBytes + 1, '\0');
    std::size_t size = 0;
    while (size < text.size()) {
        const ssize_t count = ::read(fd, text.data() + size, text.size() - size);
        if (count == 0) break;
        if (count < 0) {
            if (errno == EINTR) continue;
            return unreadable(errno);
        }
        size += static_cast<std::size_t>(count);
    }
    if (size > MaxSettingsFileBytes) return unused(tooLarge);
    text.resize(size);
    return {true, std::move(text), {}};
}

}  // namespace nimbrel
