#include "Platform.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "Files.h"
#include "Texts.h"
#include "Version.h"

namespace nimbrel {

void PrepareToolkit() {
    // The page is painted by the processor anyway; drawing the window with GL
    // only copies its pixels, at the cost of a GL context: a quarter of a
    // second at start and about a hundred megabytes for as long as it runs.
    ::setenv("GSK_RENDERER", "cairo", 0);
    // Even with cairo drawing, GDK sets up OpenGL at start (EGL, then GLX,
    // and the software driver's threads) for nothing: about 60 ms.
    ::setenv("GDK_DEBUG", "gl-disable", 0);
    // The engine's DMA-BUF renderer sets up EGL on the window's side to hand
    // over pages it composits, and this view composits nothing.
    ::setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
}

std::filesystem::path ApplicationDirectory() {
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::filesystem::current_path();
    return LocalPagesDirectory(program.parent_path());
}

std::string VersionedCaption() {
    return std::string(texts::DesignCaption) + " - " + std::to_string(NIMBREL_VERSION_MAJOR) + "." +
           std::to_string(NIMBREL_VERSION_MINOR) + "." + std::to_string(NIMBREL_VERSION_PATCH);
}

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
