#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <filesystem>

namespace nimbrel {

// The engine starts every sandboxed helper through bubblewrap and gives each
// one a directory `webkit-PID-N` under $XDG_RUNTIME_DIR/.flatpak, where PID
// is the program that started it and `bwrapinfo.json` names the helper's
// process as "child-pid". The engine never removes them: a monitor that gets
// a fresh web process at every idle refresh would leave hundreds a day.
namespace leftovers {

// $XDG_RUNTIME_DIR/.flatpak
std::filesystem::path Directory();

// Removes this program's directories whose helper has ended. Another
// program's directories, and any that cannot be read, are left alone.
// Returns how many were removed.
int RemoveEnded(const std::filesystem::path& directory = Directory(), pid_t owner = ::getpid());

// At the end of the run: every directory of this program goes, whether or
// not its helper has already noticed that the program is ending.
int RemoveAll(const std::filesystem::path& directory = Directory(), pid_t owner = ::getpid());

}  // namespace leftovers
}  // namespace nimbrel
