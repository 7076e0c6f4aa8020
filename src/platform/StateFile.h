#pragma once

// What the window keeps between runs: its zoom level, in
// $XDG_STATE_HOME/nimbrel/state.ini. Losing the file loses nothing else.

#include <filesystem>
#include <optional>
#include <string>

namespace nimbrel {

// An empty path keeps nothing.
class StateFile {
public:
    explicit StateFile(std::filesystem::path file) : file_(std::move(file)) {}
    // $XDG_STATE_HOME/nimbrel/state.ini, or ~/.local/state/nimbrel/state.ini.
    static std::filesystem::path DefaultPath();

    const std::filesystem::path& Path() const { return file_; }

    // The level kept, or nothing: no file yet (then `problem` stays empty),
    // or one that cannot be read or holds no level (then `problem` says why).
    std::optional<double> ReadZoom(std::string& problem) const;
    // Keeps `level`: written in full to a fresh file, then renamed over the
    // old one, in a directory of this user's own that is no link. False, with
    // `problem` saying why, when it cannot be written.
    bool WriteZoom(double level, std::string& problem) const;

private:
    std::filesystem::path file_;
};

}  // namespace nimbrel
