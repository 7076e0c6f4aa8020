#pragma once

#include <optional>
#include <ostream>
#include <span>

namespace nimbrel {

// What the command line asks for.
struct CommandLine {
    enum class Action { StartWindow, Version, Help, CheckProducts, UsageError } What = Action::StartWindow;
    bool Tsv = false;      // --format=tsv
    bool Suggest = false;  // --suggest
};

// `--version`, `--help` (or `-h`) and `--check-products [--format=tsv] [--suggest]`;
// the window takes no options, and any other argument is ignored when it
// starts. `--format` and `--suggest` belong to the check alone: given
// without it, or an unknown option given with it, is a usage error, said on
// `err`.
CommandLine ParseCommandLine(std::span<char* const> arguments, std::ostream& err);

// Answers the command line on `out`: the exit status, or nothing when the
// window is to start. A usage error exits 2.
std::optional<int> AnswerCommandLine(std::span<char* const> arguments, std::ostream& out, std::ostream& err);

// The same for main's own arguments, on standard output and standard error.
std::optional<int> AnswerCommandLine(int argc, char** argv);

}  // namespace nimbrel
