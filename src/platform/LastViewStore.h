#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace nimbrel {

// A picture of what the view last showed for a product, and when.
struct LastView {
    std::string Png;
    std::time_t TakenAt = 0;
};

// The last good view of each product: one PNG per entry in a private
// directory (mode 0700, refused when it is a link or another user's). A
// picture is written to a fresh file and renamed into place, so a reader
// never sees half of one and a link planted at its name is replaced, never
// followed. The store keeps the most recently shown entries within a count
// and a size, the oldest removed first. Deleting the directory is safe.
// Besides, it may hold one entry's newest picture in memory only, not yet
// written: copies of a store share it, and Find gives it before the disk's.
class LastViewStore {
public:
    explicit LastViewStore(std::filesystem::path directory, std::size_t maxEntries = 40,
                           std::uintmax_t maxBytes = std::uintmax_t{100} << 20);

    const std::filesystem::path& Directory() const { return directory_; }

    // Keeps `png` as the entry's picture, taken at `takenAt`. Safe to call
    // from a worker thread while the window reads. "" or why it failed.
    std::string Keep(std::string_view entry, std::string_view png, std::time_t takenAt) const;
    // Holds `png` in memory as the entry's newest picture. A picture another
    // entry held is written first.
    void Hold(std::string_view entry, std::string png, std::time_t takenAt) const;
    // Writes the picture held, if any. "" or why it failed.
    std::string WriteHeld() const;
    // The picture kept (held or written) was still shown at `shownAt`: only
    // its time changes, and never back. False when there is no such picture.
    bool ShownAgain(std::string_view entry, std::time_t shownAt) const;
    // The entry's picture, if one is kept: the one held, else the disk's.
    std::optional<LastView> Find(std::string_view entry) const;

    // The entry's file name: its name with every byte that is not a letter,
    // a digit or "_" written as %XX, then ".png".
    static std::string FileName(std::string_view entry);

    // A picture larger than this is not read back.
    static constexpr std::uintmax_t MaxPictureBytes = std::uintmax_t{32} << 20;

private:
    int OpenDirectory(bool create, std::string& why) const;
    void Trim(int directory) const;

    struct Held;

    std::filesystem::path directory_;
    std::shared_ptr<Held> held_;
    std::size_t maxEntries_;
    std::uintmax_t maxBytes_;
};

}  // namespace nimbrel
