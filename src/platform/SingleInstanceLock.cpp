#include "SingleInstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace nimbrel {

SingleInstanceLock::SingleInstanceLock(const std::filesystem::path& lockFile) {
    // Close-on-exec: the web engine's helper processes must not inherit the
    // lock, or one stuck helper would keep every later start from running.
    fd_ = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) return;  // Cannot tell; let this copy run rather than none.
    struct stat info {};
    if (::fstat(fd_, &info) != 0 || info.st_uid != ::geteuid() || !S_ISREG(info.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        heldElsewhere_ = errno == EWOULDBLOCK;
        break;
    }
}

SingleInstanceLock::~SingleInstanceLock() {
    if (fd_ >= 0) ::close(fd_);
}

std::filesystem::path SingleInstanceLock::DefaultPath() {
    std::error_code error;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime && *runtime && std::filesystem::is_directory(runtime, error))
        return std::filesystem::path(runtime) / "nimbrel.lock";
    auto temporary = std::filesystem::temp_directory_path(error);
    if (error) temporary = "/tmp";
    return temporary / ("nimbrel-" + std::to_string(::geteuid()) + ".lock");
}

}  // namespace nimbrel
