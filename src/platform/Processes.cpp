#include "Processes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "Descriptor.h"

namespace nimbrel {
namespace {

// Children, by every thread of `process` (a child belongs to the thread that made it).
std::vector<pid_t> ChildrenOf(pid_t process) {
    std::vector<pid_t> children;
    std::error_code error;
    const std::filesystem::path tasks = "/proc/" + std::to_string(process) + "/task";
    for (auto it = std::filesystem::directory_iterator(tasks, error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        std::ifstream in(it->path() / "children");
        for (pid_t child = 0; in >> child;) children.push_back(child);
    }
    return children;
}

}  // namespace

std::optional<ProcessStat> ReadProcessStat(pid_t pid) {
    const Descriptor file(::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.IsOpen()) return std::nullopt;
    char buffer[1024];
    const ssize_t count = ::read(file.Get(), buffer, sizeof buffer);
    if (count <= 0) return std::nullopt;
    // "pid (command) state ppid ...": the command may hold blanks and parentheses.
    const std::string line(buffer, static_cast<std::size_t>(count));
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open || close + 2 >= line.size())
        return std::nullopt;
    ProcessStat stat;
    stat.Name = line.substr(open + 1, close - open - 1);
    stat.State = line[close + 2];
    // After the state: the parent, then fields 5 to 13, then utime and stime.
    std::istringstream fields(line.substr(close + 3));
    fields >> stat.Parent;
    std::string field;
    for (int i = 5; i <= 13 && fields >> field; ++i) {
    }
    fields >> stat.UserTicks >> stat.SystemTicks;
    return stat;
}

std::optional<unsigned long long> ResidentBytes(pid_t pid) {
    static const auto pageSize = static_cast<unsigned long long>(::sysconf(_SC_PAGESIZE));
    const Descriptor file(::open(("/proc/" + std::to_string(pid) + "/statm").c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.IsOpen()) return std::nullopt;
    char buffer[256];
    const ssize_t count = ::read(file.Get(), buffer, sizeof buffer - 1);
    if (count <= 0) return std::nullopt;
    buffer[count] = '\0';
    // "size resident shared text lib data dirty", in pages.
    unsigned long long size = 0, resident = 0;
    if (std::sscanf(buffer, "%llu %llu", &size, &resident) != 2) return std::nullopt;
    return resident * pageSize;
}

std::map<int, double> ProcessorTimeBelow(pid_t ancestor, std::string_view name) {
    static const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
    std::map<int, double> used;
    std::vector<pid_t> waiting = ChildrenOf(ancestor);
    // A few levels: the engine's sandbox puts two of its own between.
    for (int seen = 0; !waiting.empty() && seen < 256; ++seen) {
        const pid_t process = waiting.back();
        waiting.pop_back();
        const auto stat = ReadProcessStat(process);
        if (!stat) continue;
        for (pid_t child : ChildrenOf(process)) waiting.push_back(child);
        if (stat->Name == name) used[process] = static_cast<double>(stat->UserTicks + stat->SystemTicks) / ticks;
    }
    return used;
}

}  // namespace nimbrel
