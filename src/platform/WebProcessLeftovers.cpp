#include "WebProcessLeftovers.h"

#include <glib.h>
#include <sys/stat.h>

#include <charconv>
#include <fstream>
#include <sstream>
#include <string>

#include "Processes.h"

namespace nimbrel::leftovers {
namespace {

// "webkit-<owner>-<digits>", nothing else.
bool IsOwnName(const std::string& name, pid_t owner) {
    const std::string prefix = "webkit-" + std::to_string(owner) + "-";
    if (!name.starts_with(prefix) || name.size() == prefix.size()) return false;
    for (std::size_t i = prefix.size(); i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9') return false;
    return true;
}

// The helper's process id from bwrapinfo.json, or 0 when it cannot be read.
pid_t ChildPid(const std::filesystem::path& info) {
    std::ifstream file(info);
    std::ostringstream text;
    text << file.rdbuf();
    const std::string json = text.str();
    const auto key = json.find("\"child-pid\"");
    if (key == std::string::npos) return 0;
    auto digits = json.find_first_of("0123456789", json.find(':', key));
    if (digits == std::string::npos) return 0;
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(json.data() + digits, json.data() + json.size(), pid);
    return error == std::errc() ? pid : 0;
}

// A process that has ended may stay a zombie until its parent collects it.
bool HasEnded(pid_t pid) {
    const auto stat = ReadProcessStat(pid);
    return !stat || stat->Ended();
}

int Remove(const std::filesystem::path& directory, pid_t owner, bool endedOnly) {
    int removed = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        const std::string name = entry.path().filename().string();
        if (!IsOwnName(name, owner)) continue;
        // A real directory of this user, never one reached through a link.
        struct stat info {};
        if (::lstat(entry.path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) continue;
        if (endedOnly) {
            const pid_t child = ChildPid(entry.path() / "bwrapinfo.json");
            if (child <= 0 || !HasEnded(child)) continue;
        }
        std::error_code ignored;
        if (std::filesystem::remove_all(entry.path(), ignored) > 0 && !ignored) ++removed;
    }
    return removed;
}

}  // namespace

std::filesystem::path Directory() { return std::filesystem::path(g_get_user_runtime_dir()) / ".flatpak"; }

int RemoveEnded(const std::filesystem::path& directory, pid_t owner) { return Remove(directory, owner, true); }

int RemoveAll(const std::filesystem::path& directory, pid_t owner) { return Remove(directory, owner, false); }

}  // namespace nimbrel::leftovers
