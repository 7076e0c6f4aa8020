#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "WebProcessLeftovers.h"

namespace nimbrel {

// A copy that dies (killed, crashed, the machine lost power) cannot remove
// what it leaves: its image page and the engine's `webkit-PID-N` directories.
// Each copy records its process id in the private directory, so that the
// next copy, holding the single-instance lock, can clean up after it without
// ever touching what another program made.
namespace earlier {

// <private directory>/nimbrel.pid
std::filesystem::path RecordIn(const std::filesystem::path& privateDirectory);

// The process id of the copy the record names, when that copy has ended.
// Nothing when there is no record, when it is not a regular file of this
// user's (a link is never followed), when it holds anything but a number,
// or when a process of that id runs (its id in use again, or a copy that
// another lock let run).
std::optional<pid_t> EndedCopy(const std::filesystem::path& record);

// What an ended copy left: its engine directories under `webkitDirectory`
// and the image page `page`, when that is a regular file of this user's.
// Answers how many things were removed.
int CleanUpAfter(pid_t ended, const std::filesystem::path& page,
                 const std::filesystem::path& webkitDirectory = leftovers::Directory());

// Records `pid` as the running copy: written in full to a fresh file, then
// renamed over the record, so that a reader never sees half of one and a
// link in its place is replaced, not followed. False when it cannot be.
bool Record(const std::filesystem::path& record, pid_t pid = ::getpid());

// At a clean close: the record goes if it still names `pid`.
void Forget(const std::filesystem::path& record, pid_t pid = ::getpid());

}  // namespace earlier
}  // namespace nimbrel
