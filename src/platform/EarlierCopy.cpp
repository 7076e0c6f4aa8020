#include "EarlierCopy.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <string>

namespace nimbrel::earlier {
namespace {

// The record's text when it is a small regular file of this user's.
std::optional<std::string> ReadRecord(const std::filesystem::path& record) {
    const int fd = ::open(record.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    std::optional<std::string> text;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && info.st_size < 64) {
        char buffer[64];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n >= 0) text = std::string(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

// Digits and one line end, nothing else.
std::optional<pid_t> ParsePid(std::string text) {
    if (text.ends_with('\n')) text.pop_back();
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pid);
    if (error != std::errc() || end != text.data() + text.size() || pid <= 1) return std::nullopt;
    return pid;
}

// A process of that id exists; a zombie is one that has ended.
bool IsRunning(pid_t pid) {
    if (::kill(pid, 0) != 0 && errno == ESRCH) return false;
    const int fd = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return true;  // it answered the signal, so it exists
    char buffer[512];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    const std::string line(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
    const auto close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() || (line[close + 2] != 'Z' && line[close + 2] != 'X');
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
    std::filesystem::path fresh = record;
    fresh += "." + std::to_string(pid) + ".new";
    ::unlink(fresh.c_str());
    const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const std::string text = std::to_string(pid) + "\n";
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (::close(fd) != 0 || !written || ::rename(fresh.c_str(), record.c_str()) != 0) {
        ::unlink(fresh.c_str());
        return false;
    }
    return true;
}

void Forget(const std::filesystem::path& record, pid_t pid) {
    const auto text = ReadRecord(record);
    if (text && ParsePid(*text) == pid) ::unlink(record.c_str());
}

}  // namespace nimbrel::earlier
