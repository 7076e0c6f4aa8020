#pragma once

#include <filesystem>

namespace nimbrel {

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
