#include "LastViewStore.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "Descriptor.h"
#include "ReplaceFile.h"

namespace nimbrel {
namespace {

constexpr std::string_view PictureSuffix = ".png";

std::string SystemError(int error = errno) { return std::strerror(error); }

// Makes each missing directory on the way private to its user.
bool MakeDirectories(const std::filesystem::path& path) {
    std::error_code error;
    if (std::filesystem::exists(path, error)) return true;
    if (path.has_parent_path() && path.parent_path() != path && !MakeDirectories(path.parent_path())) return false;
    return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

// The one picture held in memory, shared by every copy of the store; the
// window reads it while a worker replaces it.
struct LastViewStore::Held {
    std::mutex Lock;
    std::string Entry;  // empty: none held
    LastView View;
};

LastViewStore::LastViewStore(std::filesystem::path directory, std::size_t maxEntries, std::uintmax_t maxBytes)
    : directory_(std::move(directory)), held_(std::make_shared<Held>()), maxEntries_(maxEntries),
      maxBytes_(maxBytes) {}

std::string LastViewStore::FileName(std::string_view entry) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string name;
    for (char c : entry) {
        const auto byte = static_cast<unsigned char>(c);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') {
            name += c;
        } else {
            name += '%';
            name += Hex[byte >> 4];
            name += Hex[byte & 15];
        }
    }
    return name + std::string(PictureSuffix);
}

int LastViewStore::OpenDirectory(bool create, std::string& why) const {
    if (directory_.empty()) {
        why = "no cache directory";
        return -1;
    }
    if (create) {
        if (!MakeDirectories(directory_.parent_path())) {
            why = directory_.parent_path().string() + ": " + SystemError();
            return -1;
        }
        if (::mkdir(directory_.c_str(), 0700) != 0 && errno != EEXIST) {
            why = directory_.string() + ": " + SystemError();
            return -1;
        }
    }
    // The directory itself is never reached through a link.
    Descriptor fd(::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.Get() < 0) {
        why = directory_.string() + ": " + (errno == ELOOP || errno == ENOTDIR ? "is a link or not a folder" : SystemError());
        return -1;
    }
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0 || info.st_uid != ::geteuid()) {
        why = directory_.string() + ": belongs to another user";
        return -1;
    }
    if ((info.st_mode & 077) != 0 && ::fchmod(fd.Get(), 0700) != 0) {
        why = directory_.string() + ": others may read it and it cannot be made private";
        return -1;
    }
    return fd.Release();
}

std::string LastViewStore::Keep(std::string_view entry, std::string_view png, std::time_t takenAt) const {
    {
        // What is written now is newer than what was held of the entry.
        const std::lock_guard lock(held_->Lock);
        if (held_->Entry == entry) {
            takenAt = std::max(takenAt, held_->View.TakenAt);
            held_->Entry.clear();
            held_->View = {};
        }
    }
    std::string why;
    const Descriptor directory(OpenDirectory(true, why));
    if (directory.Get() < 0) return why;

    const timespec times[2] = {{takenAt, 0}, {takenAt, 0}};
    if (const int failed = ReplaceFile(directory.Get(), FileName(entry), png, 0600,
                                       [&times](int fd) { return ::futimens(fd, times) == 0; }))
        return directory_.string() + ": " + SystemError(failed);
    Trim(directory.Get());
    return {};
}

void LastViewStore::Hold(std::string_view entry, std::string png, std::time_t takenAt) const {
    LastView before;
    std::string beforeEntry;
    {
        const std::lock_guard lock(held_->Lock);
        if (!held_->Entry.empty() && held_->Entry != entry) {
            beforeEntry = std::exchange(held_->Entry, {});
            before = std::exchange(held_->View, {});
        }
        held_->Entry = entry;
        held_->View = {std::move(png), takenAt};
    }
    if (!beforeEntry.empty()) Keep(beforeEntry, before.Png, before.TakenAt);
}

std::string LastViewStore::WriteHeld() const {
    std::string entry;
    LastView view;
    {
        const std::lock_guard lock(held_->Lock);
        if (held_->Entry.empty()) return {};
        entry = held_->Entry;
        view = held_->View;
    }
    return Keep(entry, view.Png, view.TakenAt);
}

bool LastViewStore::ShownAgain(std::string_view entry, std::time_t shownAt) const {
    {
        const std::lock_guard lock(held_->Lock);
        if (held_->Entry == entry && !entry.empty()) {
            held_->View.TakenAt = std::max(held_->View.TakenAt, shownAt);
            return true;
        }
    }
    std::string why;
    const Descriptor directory(OpenDirectory(false, why));
    if (directory.Get() < 0) return false;
    const std::string name = FileName(entry);
    struct stat info {};
    if (::fstatat(directory.Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
        return false;
    if (info.st_mtim.tv_sec > shownAt) return true;
    const timespec times[2] = {{shownAt, 0}, {shownAt, 0}};
    return ::utimensat(directory.Get(), name.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

std::optional<LastView> LastViewStore::Find(std::string_view entry) const {
    {
        const std::lock_guard lock(held_->Lock);
        if (held_->Entry == entry && !entry.empty()) return held_->View;
    }
    std::string why;
    const Descriptor directory(OpenDirectory(false, why));
    if (directory.Get() < 0) return std::nullopt;
    const Descriptor fd(
        ::openat(directory.Get(), FileName(entry).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info {};
    if (fd.Get() < 0 || ::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::uintmax_t>(info.st_size) > MaxPictureBytes)
        return std::nullopt;
    LastView view;
    view.TakenAt = info.st_mtim.tv_sec;
    view.Png.resize(static_cast<std::size_t>(info.st_size));
    std::size_t size = 0;
    while (size < view.Png.size()) {
        const ssize_t count = ::read(fd.Get(), view.Png.data() + size, view.Png.size() - size);
        if (count == 0) break;
        if (count < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        size += static_cast<std::size_t>(count);
    }
    view.Png.resize(size);
    if (view.Png.empty()) return std::nullopt;
    return view;
}

// The most recently shown pictures stay, within the count and the size.
void LastViewStore::Trim(int directory) const {
    struct Picture {
        std::string Name;
        timespec Shown;
        std::uintmax_t Bytes;
    };
    std::vector<Picture> pictures;
    Descriptor listing(::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listing.IsOpen()) return;
    DIR* entries = ::fdopendir(listing.Get());
    if (!entries) return;
    listing.Release();  // the listing's now, closed with it
    while (const dirent* entry = ::readdir(entries)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat info {};
        if (::fstatat(directory, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        // A fresh file that a copy ended while writing was never renamed:
        // one an hour old is no one's any more.
        if (name.starts_with('.')) {
            if (info.st_mtim.tv_sec < std::time(nullptr) - 3600) ::unlinkat(directory, entry->d_name, 0);
            continue;
        }
        if (!name.ends_with(PictureSuffix)) continue;
        pictures.push_back({std::string(name), info.st_mtim, static_cast<std::uintmax_t>(info.st_size)});
    }
    ::closedir(entries);
    std::sort(pictures.begin(), pictures.end(), [](const Picture& a, const Picture& b) {
        return a.Shown.tv_sec != b.Shown.tv_sec ? a.Shown.tv_sec > b.Shown.tv_sec : a.Shown.tv_nsec > b.Shown.tv_nsec;
    });
    std::uintmax_t kept = 0;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        if (i < maxEntries_ && kept + pictures[i].Bytes <= maxBytes_) {
            kept += pictures[i].Bytes;
            continue;
        }
        ::unlinkat(directory, pictures[i].Name.c_str(), 0);
    }
}

}  // namespace nimbrel
