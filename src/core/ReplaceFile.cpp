#include "ReplaceFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "Descriptor.h"

namespace nimbrel {

int ReplaceFile(int directory, const std::string& name, std::string_view bytes, mode_t mode,
                const std::function<bool(int fd)>& beforeRename) {
    static std::atomic<unsigned> counter = 0;
    std::string fresh;
    Descriptor file;
    for (int attempt = 0; attempt < 100 && !file.IsOpen(); ++attempt) {
        fresh = "." + name + "." + std::to_string(::getpid()) + "." + std::to_string(counter++);
        file = Descriptor(::openat(directory, fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (!file.IsOpen() && errno != EEXIST) return errno;
    }
    if (!file.IsOpen()) return EEXIST;
    const bool written = WriteAll(file.Get(), bytes) && (!beforeRename || beforeRename(file.Get()));
    int error = written ? 0 : (errno ? errno : EIO);
    if (!file.Close() && !error) error = errno;
    // The rename replaces whatever has the name, and only that name.
    if (!error && ::renameat(directory, fresh.c_str(), directory, name.c_str()) != 0) error = errno;
    if (error) ::unlinkat(directory, fresh.c_str(), 0);
    return error;
}

}  // namespace nimbrel
