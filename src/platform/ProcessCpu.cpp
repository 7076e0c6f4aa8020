#include "ProcessCpu.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

std::map<int, double> ProcessorTimeBelow(pid_t ancestor, std::string_view name) {
    static const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
    std::map<int, double> used;
    std::vector<pid_t> waiting = ChildrenOf(ancestor);
    // A few levels: the engine's sandbox puts two of its own between.
    for (int seen = 0; !waiting.empty() && seen < 256; ++seen) {
        const pid_t process = waiting.back();
        waiting.pop_back();
        std::ifstream in("/proc/" + std::to_string(process) + "/stat");
        std::ostringstream read;
        read << in.rdbuf();
        const std::string stat = read.str();
        const auto open = stat.find('(');
        const auto close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open) continue;
        for (pid_t child : ChildrenOf(process)) waiting.push_back(child);
        if (std::string_view(stat).substr(open + 1, close - open - 1) != name) continue;
        // After the name: state, then fields 4 to 13, then utime and stime.
        std::istringstream fields(stat.substr(close + 2));
        std::string field;
        for (int i = 3; i <= 13 && fields >> field; ++i) {
        }
        unsigned long long user = 0, system = 0;
        if (fields >> user >> system) used[process] = static_cast<double>(user + system) / ticks;
    }
    return used;
}

}  // namespace nimbrel
