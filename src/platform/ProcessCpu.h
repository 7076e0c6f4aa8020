#pragma once

#include <sys/types.h>

#include <map>
#include <string_view>

namespace nimbrel {

// The processor time (user and system, in seconds) each process below
// `ancestor` whose command name is `name` has used so far, by process id.
// Read from /proc; a process that ends while it is read is left out.
std::map<int, double> ProcessorTimeBelow(pid_t ancestor, std::string_view name);

}  // namespace nimbrel
