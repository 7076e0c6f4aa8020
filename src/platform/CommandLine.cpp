#include "CommandLine.h"

#include <iostream>
#include <string_view>

#include "ProductChecker.h"
#include "Texts.h"
#include "VersionNumbers.h"

namespace nimbrel {
namespace {

#define NIMBREL_STRING(x) #x
#define NIMBREL_VERSION_TEXT(major, minor, patch) NIMBREL_STRING(major) "." NIMBREL_STRING(minor) "." NIMBREL_STRING(patch)

constexpr std::string_view Version =
    "Nimbrel " NIMBREL_VERSION_TEXT(NIMBREL_VERSION_MAJOR, NIMBREL_VERSION_MINOR, NIMBREL_VERSION_PATCH) "\n";

constexpr std::string_view CheckUsage = "Usage: nimbrel --check-products [--format=tsv] [--suggest]\n";

}  // namespace

CommandLine ParseCommandLine(std::span<char* const> arguments, std::ostream& err) {
    using enum CommandLine::Action;
    CommandLine line;
    bool check = false;
    std::string_view stray;  // the first argument the check does not know
    std::string_view checkOption;
    // The first argument is the program's own name.
    for (std::size_t i = 1; i < arguments.size() && arguments[i]; ++i) {
        const std::string_view argument = arguments[i];
        if (argument == "--version" || argument == "--help" || argument == "-h") {
            line.What = argument == "--version" ? Version : Help;
            return line;
        }
        if (argument == "--check-products") check = true;
        else if (argument == "--format=tsv") line.Tsv = true, checkOption = argument;
        else if (argument == "--suggest") line.Suggest = true, checkOption = argument;
        else if (stray.empty()) stray = argument;
    }
    if (check && stray.empty()) {
        line.What = CheckProducts;
    } else if (check) {
        err << "nimbrel: --check-products does not take \"" << stray << "\"\n" << CheckUsage;
        line.What = UsageError;
    } else if (!checkOption.empty()) {
        err << "nimbrel: " << checkOption << " belongs to --check-products\n" << CheckUsage;
        line.What = UsageError;
    }
    return line;
}

std::optional<int> AnswerCommandLine(std::span<char* const> arguments, std::ostream& out, std::ostream& err) {
    const CommandLine line = ParseCommandLine(arguments, err);
    switch (line.What) {
    case CommandLine::Action::StartWindow:
        return std::nullopt;
    case CommandLine::Action::UsageError:
        return 2;
    case CommandLine::Action::CheckProducts:
        return RunProductCheck({line.Tsv, line.Suggest}, out, err);
    case CommandLine::Action::Version:
        out << Version;
        break;
    case CommandLine::Action::Help:
        out << texts::CommandLineHelp;
        break;
    }
    out.flush();
    return out ? 0 : 1;
}

std::optional<int> AnswerCommandLine(int argc, char** argv) {
    return AnswerCommandLine(std::span<char* const>(argv, argc > 0 ? static_cast<std::size_t>(argc) : 0), std::cout,
                             std::cerr);
}

}  // namespace nimbrel
