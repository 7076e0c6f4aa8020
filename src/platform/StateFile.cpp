#include "StateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <glib.h>

#include "Descriptor.h"
#include "Files.h"

namespace nimbrel {
namespace {

constexpr const char* Group = "Window";
constexpr const char* ZoomKey = "Zoom";
// A state file holds one line; anything much larger is not ours.
constexpr std::size_t MostBytes = 4096;

std::string Because(const std::filesystem::path& file, const std::string& why) {
    return file.string() + ": " + why;
}

// The file's directory, made private if missing. A link, or another user's
// directory, in its place is refused rather than written through.
int OwnDirectory(const std::filesystem::path& directory) {
    if (g_mkdir_with_parents(directory.parent_path().c_str(), 0700) != 0) return errno;
    const int error = MakeOwnDirectory(directory);
    return error == ELOOP ? ENOTDIR : error;
}

}  // namespace

std::filesystem::path StateFile::DefaultPath() {
    return std::filesystem::path(g_get_user_state_dir()) / "nimbrel" / "state.ini";
}

std::optional<double> StateFile::ReadZoom(std::string& problem) const {
    problem.clear();
    if (file_.empty()) return std::nullopt;
    // Never blocks: a named pipe or a device in its place is no state file.
    const Descriptor file(::open(file_.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    const int fd = file.Get();
    if (fd < 0) {
        if (errno != ENOENT) problem = Because(file_, std::strerror(errno));
        return std::nullopt;
    }
    struct stat info {};
    std::string text;
    if (::fstat(fd, &info) != 0) {
        problem = Because(file_, std::strerror(errno));
    } else if (!S_ISREG(info.st_mode)) {
        problem = Because(file_, "not a regular file");
    } else if (static_cast<std::size_t>(info.st_size) > MostBytes) {
        problem = Because(file_, "larger than a state file can be");
    } else {
        char buffer[MostBytes];
        ssize_t got = 0;
        while ((got = ::read(fd, buffer, sizeof buffer)) > 0 && text.size() <= MostBytes)
            text.append(buffer, static_cast<std::size_t>(got));
        if (got < 0) problem = Because(file_, std::strerror(errno));
    }
    if (!problem.empty()) return std::nullopt;

    g_autoptr(GKeyFile) keys = g_key_file_new();
    g_autoptr(GError) error = nullptr;
    // The parser's own words quote the line, which may be anything at all.
    if (!g_key_file_load_from_data(keys, text.data(), text.size(), G_KEY_FILE_NONE, &error)) {
        problem = Because(file_, "not a state file");
        return std::nullopt;
    }
    const double level = g_key_file_get_double(keys, Group, ZoomKey, &error);
    if (error) {
        problem = Because(file_, "no zoom level in it");
        return std::nullopt;
    }
    return level;
}

bool StateFile::WriteZoom(double level, std::string& problem) const {
    problem.clear();
    if (file_.empty()) return true;
    if (const int error = OwnDirectory(file_.parent_path())) {
        problem = Because(file_.parent_path(), std::strerror(error));
        return false;
    }
    char number[G_ASCII_DTOSTR_BUF_SIZE];
    const std::string text = std::string("[") + Group + "]\n" + ZoomKey + "=" +
                             g_ascii_formatd(number, sizeof number, "%.2f", level) + "\n";
    g_autoptr(GError) error = nullptr;
    if (!g_file_set_contents_full(file_.c_str(), text.data(), static_cast<gssize>(text.size()),
                                  G_FILE_SET_CONTENTS_CONSISTENT, 0600, &error)) {
        problem = error->message;
        return false;
    }
    return true;
}

}  // namespace nimbrel
