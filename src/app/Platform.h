#pragma once

#include <filesystem>
#include <string>

namespace nimbrel {

// Toolkit choices made before GTK starts, for a window that never uses the
// GPU: cairo drawing, no OpenGL, no DMA-BUF renderer. A variable the user
// has set, even to nothing, stays as it is.
void PrepareToolkit();

// The directory of the local pages: beside the program, or where an
// installed program keeps them (Files.h).
std::filesystem::path ApplicationDirectory();

// "Nimbrel Ver. - major.minor.revision".
std::string VersionedCaption();

// Pixels (at the display's own scale) for a length in twips.
constexpr int TwipsToPixels(int twips) { return twips / 15; }

// Held for the life of the process: a second copy finds the lock taken.
// The file lives in the user's runtime directory, so copies of different
// users never meet.
class SingleInstanceLock {
public:
    explicit SingleInstanceLock(const std::filesystem::path& lockFile);
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    bool HeldByAnotherCopy() const { return heldElsewhere_; }

    // $XDG_RUNTIME_DIR/nimbrel.lock, or nimbrel-<uid>.lock in the temporary directory.
    static std::filesystem::path DefaultPath();

private:
    int fd_ = -1;
    bool heldElsewhere_ = false;
};

}  // namespace nimbrel
