#include "SingleInstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <glib.h>

#include "Descriptor.h"
#include "Texts.h"

namespace nimbrel {
namespace {

constexpr const char* LockName = "nimbrel.lock";

// The directory the private one is made in, for naming the file when the
// private directory itself cannot be had.
std::filesystem::path PrivateBase(const UserDirectories& user) {
    std::error_code error;
    if (!user.Runtime.empty() && std::filesystem::is_directory(user.Runtime, error)) return user.Runtime;
    return user.Cache;
}

// Close-on-exec: the engine's helper processes must not inherit the lock,
// or one stuck helper would keep every later start from running. Never
// through a link, and never waiting for a writer of a pipe.
int OpenLock(int directory) {
    constexpr int flags = O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    // Read and write where allowed (a lock over the network needs it); a
    // lock file made read-only still serves.
    const int fd = ::openat(directory, LockName, O_RDWR | flags, 0600);
    if (fd >= 0 || errno != EACCES) return fd;
    return ::openat(directory, LockName, O_RDONLY | flags, 0600);
}

}  // namespace

SingleInstanceLock::SingleInstanceLock(const UserDirectories& user) {
    const PageDirectory directory = PrivateDirectory(user);
    if (directory.Error) {
        file_ = PrivateBase(user) / "nimbrel" / LockName;
        reason_ = g_strerror(directory.Error);
        return;
    }
    file_ = directory.Path / LockName;
    Take(directory.Path);
}

void SingleInstanceLock::Take(const std::filesystem::path& path) {
    const Descriptor folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    const int directory = folder.Get();
    if (directory < 0) {
        reason_ = g_strerror(errno);
        return;
    }
    // What this user left in the lock's place is put right once: a link or a
    // pipe goes (no copy ever locks one, so none is held), a lock file made
    // unreadable is made readable. A regular file is never removed: a copy
    // may hold it, and a new file beside would be a second lock.
    for (int attempt = 0; attempt < 2 && !lock_.IsOpen() && reason_.empty(); ++attempt) {
        lock_ = Descriptor(OpenLock(directory));
        const int error = errno;
        struct stat info {};
        const bool found = lock_.IsOpen() ? ::fstat(lock_.Get(), &info) == 0
                                          : ::fstatat(directory, LockName, &info, AT_SYMLINK_NOFOLLOW) == 0;
        const bool ours = found && info.st_uid == ::geteuid();
        const bool plainFile = found && S_ISREG(info.st_mode);
        if (lock_.IsOpen() && ours && plainFile) break;
        lock_ = Descriptor();
        const bool last = attempt == 1;
        if (found && !ours) reason_ = texts::LockOfAnotherUser;
        else if (found && !plainFile && !S_ISDIR(info.st_mode) && !last && ::unlinkat(directory, LockName, 0) == 0) continue;
        else if (found && !plainFile) reason_ = texts::LockNotAFile;
        else if (error == EACCES && plainFile && !last && ::fchmodat(directory, LockName, 0600, 0) == 0) continue;
        else reason_ = g_strerror(error);
    }
    if (!lock_.IsOpen()) {
        if (reason_.empty()) reason_ = g_strerror(EACCES);
        return;
    }
    while (::flock(lock_.Get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) {
            heldElsewhere_ = true;
        } else {
            reason_ = g_strerror(errno);
            lock_ = Descriptor();
        }
        break;
    }
}

std::string SingleInstanceLock::Problem() const {
    return std::string(texts::NoLock) + "\n\n" + std::string(texts::NoLockFileBefore) + file_.string() +
           std::string(texts::NoLockFileAfter) + reason_ + ".";
}

}  // namespace nimbrel
