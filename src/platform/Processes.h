#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace nimbrel {

// What the kernel says of a process in /proc/PID/stat.
struct ProcessStat {
    pid_t Parent = 0;
    std::string Name;  // the command, cut at 15 characters
    char State = '?';  // 'Z' once it has ended and waits to be collected, 'X' as it goes
    unsigned long long UserTicks = 0;
    unsigned long long SystemTicks = 0;

    bool Ended() const { return State == 'Z' || State == 'X'; }
};

// The process's line, or nothing when there is no such process (or it
// cannot be read).
std::optional<ProcessStat> ReadProcessStat(pid_t pid);

// The processor time (user and system, in seconds) each process below
// `ancestor` whose command name is `name` has used so far, by process id.
// Read from /proc; a process that ends while it is read is left out.
std::map<int, double> ProcessorTimeBelow(pid_t ancestor, std::string_view name);

// The kernel's name for the web engine's page processes, cut to 15 characters.
inline constexpr const char* WebProcessName = "WebKitWebProces";

// The memory the process holds in RAM now (its resident set, in bytes), from
// /proc/PID/statm; nothing when there is no such process.
std::optional<unsigned long long> ResidentBytes(pid_t pid);

}  // namespace nimbrel
