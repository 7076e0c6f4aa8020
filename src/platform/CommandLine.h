#pragma once

#include <optional>
#include <ostream>
#include <span>

namespace nimbrel {

// Nimbrel takes no options. `--version` and `--help` (or `-h`) are answered on `out`
// and give the exit status; every other argument is ignored, and the answer
// is then empty: the program starts as usual.
std::optional<int> AnswerCommandLine(std::span<char* const> arguments, std::ostream& out);

// The same for main's own arguments, answered on standard output.
std::optional<int> AnswerCommandLine(int argc, char** argv);

}  // namespace nimbrel
