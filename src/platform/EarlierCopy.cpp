#include "EarlierCopy.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <string>

#include "Descriptor.h"
#include "Processes.h"
#include "ReplaceFile.h"

namespace nimbrel::earlier {
namespace {

// The record's text when it is a small regular file of this user's.
std::optional<std::string> ReadRecord(const std::filesystem::path& record) {
    const Descriptor fd(::open(record.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.IsOpen()) return std::nullopt;
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || info.st_size >= 64)
        return std::nullopt;
    char buffer[64];
    const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
    if (n < 0) return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(n));
}

// Digits and one line end, nothing else.
std::optional<pid_t> ParsePid(std::string text) {
    if (text.ends_with('\n')) text.pop_back();
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pid);
    if (error != std::errc() || end != text.data() + text.size() || pid <= 1) return std::nullopt;
    return pid;
}

// A process of that id exists; a zombie is one that has ended. One whose
// line cannot be read answered the signal, so it exists.
bool IsRunning(pid_t pid) {
    if (::kill(pid, 0) != 0 && errno == ESRCH) return false;
    const auto stat = ReadProcessStat(pid);
    return !stat || !stat->Ended();
}

}  // namespace

std::filesystem::path RecordIn(const std::filesystem::path& privateDirectory) {
    return privateDirectory / "nimbrel.pid";
}

std::optional<pid_t> EndedCopy(const std::filesystem::path& record) {
    const auto text = ReadRecord(record);
    if (!text) return std::nullopt;
    const auto pid = ParsePid(*text);
    if (!pid || *pid == ::getpid() || IsRunning(*pid)) return std::nullopt;
    return pid;
}

int CleanUpAfter(pid_t ended, const std::filesystem::path& page, const std::filesystem::path& webkitDirectory) {
    int removed = leftovers::RemoveAll(webkitDirectory, ended);
    struct stat info {};
    if (!page.empty() && ::lstat(page.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
        ::unlink(page.c_str()) == 0)
        ++removed;
    return removed;
}

bool Record(const std::filesystem::path& record, pid_t pid) {
    const Descriptor directory(::open(record.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return directory.IsOpen() &&
           ReplaceFile(directory.Get(), record.filename().string(), std::to_string(pid) + "\n", 0600) == 0;
}

void Forget(const std::filesystem::path& record, pid_t pid) {
    const auto text = ReadRecord(record);
    if (text && ParsePid(*text) == pid) ::unlink(record.c_str());
}

}  // namespace nimbrel::earlier
