#include "CommandLine.h"

#include <iostream>
#include <string_view>

#include "Texts.h"
#include "VersionNumbers.h"

namespace nimbrel {
namespace {

#define NIMBREL_STRING(x) #x
#define NIMBREL_VERSION_TEXT(major, minor, patch) NIMBREL_STRING(major) "." NIMBREL_STRING(minor) "." NIMBREL_STRING(patch)

constexpr std::string_view Version =
    "Nimbrel " NIMBREL_VERSION_TEXT(NIMBREL_VERSION_MAJOR, NIMBREL_VERSION_MINOR, NIMBREL_VERSION_PATCH) "\n";


}  // namespace

std::optional<int> AnswerCommandLine(std::span<char* const> arguments, std::ostream& out) {
    // The first argument is the program's own name.
    for (std::size_t i = 1; i < arguments.size() && arguments[i]; ++i) {
        const std::string_view argument = arguments[i];
        if (argument == "--version") out << Version;
        else if (argument == "--help" || argument == "-h") out << texts::CommandLineHelp;
        else continue;
        out.flush();
        return out ? 0 : 1;
    }
    return std::nullopt;
}

std::optional<int> AnswerCommandLine(int argc, char** argv) {
    return AnswerCommandLine(std::span<char* const>(argv, argc > 0 ? static_cast<std::size_t>(argc) : 0), std::cout);
}

}  // namespace nimbrel
