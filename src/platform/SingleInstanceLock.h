#pragma once

#include <filesystem>
#include <string>

#include "Descriptor.h"
#include "Files.h"

namespace nimbrel {

// Held for the life of the process: a second copy finds the lock taken.
// The file is nimbrel.lock in the user's private directory (mode 0700), so
// no one else can plant anything in its place. It never fails open: when no
// lock can be had, the program must not start.
class SingleInstanceLock {
public:
    explicit SingleInstanceLock(const UserDirectories& user);
    ~SingleInstanceLock() = default;
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    bool Held() const { return lock_.IsOpen() && !heldElsewhere_; }
    bool HeldByAnotherCopy() const { return heldElsewhere_; }

    // The lock file, whether or not it could be used.
    const std::filesystem::path& File() const { return file_; }
    // Why no lock could be had: the system's words, or ours; empty when held.
    const std::string& Reason() const { return reason_; }
    // The whole message for a person: what does not happen, the file and the reason.
    std::string Problem() const;

private:
    void Take(const std::filesystem::path& directory);

    std::filesystem::path file_;
    std::string reason_;
    Descriptor lock_;
    bool heldElsewhere_ = false;
};

}  // namespace nimbrel
