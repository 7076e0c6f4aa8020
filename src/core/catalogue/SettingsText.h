#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace nimbrel {

// What the settings files have in common: a key file of one group read
// safely, its lines walked, and one message for every line not used.

// The words that tell one settings file from another in its messages.
struct SettingsWords {
    std::string_view Settings;  // "endpoint settings": "Some endpoint settings in … were not used"
    std::string_view File;      // "endpoint settings file": "The endpoint settings file … is a folder"
    std::string_view Group;     // the one group read: "endpoints"
    std::string_view LineForm;  // "Key=host"
    std::string_view Fallback;  // "the built-in hosts are used"
    std::string_view KeepsOne;  // "keeps its built-in host"
    std::string_view KeepMany;  // "keep their built-in hosts"
    std::string_view Setting;   // "host": "… uses the host set on line N"
};

struct SettingsProblem {
    int Line;  // counted from 1
    std::string Reason;
    // The key the line names, when it is one the file may set, and the line
    // whose value that key ends up with: 0 when no line of the file set it.
    std::string Key = {};
    int KeySetBy = 0;
};

// A settings file larger than this is not read at all.
inline constexpr std::size_t MaxSettingsFileBytes = std::size_t{1} << 20;

// Text from a file as a message may quote it: valid UTF-8 without control
// characters, cut at 60 characters with an ellipsis.
std::string QuotedSettingsText(std::string_view text);

// One Key=value line of the file's group, trimmed.
struct SettingsLine {
    int Number;
    std::string_view Key;
    std::string_view Value;
};

// Walks the text of a settings file: comments and blank lines are skipped,
// `takeLine` hears every Key=value line of the group and answers its
// problem, or "" when the line was used. Lines outside the group, unknown
// groups and lines of no form are problems of their own; `isKey` says which
// keys a problem names. The problems come back in the file's order, each
// with the line that set its key in the end.
std::vector<SettingsProblem> WalkSettingsLines(std::string_view text, const SettingsWords& words,
                                               const std::function<bool(std::string_view key)>& isKey,
                                               const std::function<std::string(const SettingsLine&)>& takeLine);

// One message for all problems of one file, or "" when there are none. It
// says, for each key a bad line names, what the key ends up with.
std::string DescribeSettingsProblems(const SettingsWords& words, std::string_view file,
                                     const std::vector<SettingsProblem>& problems);

// The text of a settings file, or why it is not read.
struct SettingsFileText {
    bool Read = false;    // false: missing, or not read for `Message`
    std::string Text;
    std::string Message;  // "" for a missing file, which is normal
};

// Only a regular file is read (a link to one is followed), without ever
// waiting on it, and at most MaxSettingsFileBytes of it.
SettingsFileText ReadSettingsFile(const std::string& path, const SettingsWords& words);

}  // namespace nimbrel
