#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "CommandLine.h"

namespace nimbrel {
namespace {

struct Answer {
    std::optional<int> Status;
    std::string Output;
};

Answer Answered(std::vector<std::string> words) {
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    std::ostringstream out;
    const auto status = AnswerCommandLine(argv, out);
    return {status, out.str()};
}

TEST(AnswerCommandLine, VersionAndHelpAreAnsweredEverythingElseStartsTheProgram) {
    const std::string help =
        "Nimbrel: a desk-side monitor of public weather, earth-science and space products.\n"
        "Usage: nimbrel [-h | --help | --version]\n"
        "  -h, --help   print this help and exit\n"
        "  --version    print the version and exit\n"
        "Without them, nimbrel opens its window; its keys and files are in nimbrel(1).\n";
    struct Case {
        std::vector<std::string> Words;
        std::optional<int> Status;
        std::string Output;
    };
    const Case cases[] = {
        {{"nimbrel"}, std::nullopt, ""},
        {{"nimbrel", "--version"}, 0, "Nimbrel " NIMBREL_TEST_VERSION "\n"},
        {{"nimbrel", "--help"}, 0, help},
        {{"nimbrel", "-h"}, 0, help},
        // Ignored, as ever: the program starts.
        {{"nimbrel", "-v"}, std::nullopt, ""},
        {{"nimbrel", "-help"}, std::nullopt, ""},
        {{"nimbrel", "-hh"}, std::nullopt, ""},
        {{"nimbrel", "--versions"}, std::nullopt, ""},
        {{"nimbrel", "http://example.org/"}, std::nullopt, ""},
        {{"nimbrel", ""}, std::nullopt, ""},
        // The first of the two answers; what comes before it is ignored.
        {{"nimbrel", "stray", "--help", "--version"}, 0, help},
        {{"nimbrel", "-h", "--version"}, 0, help},
        // The program's own name is no argument.
        {{"--version"}, std::nullopt, ""},
        {{}, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        std::string trace;
        for (const auto& word : c.Words) trace += "[" + word + "]";
        SCOPED_TRACE(trace);
        const Answer answer = Answered(c.Words);
        EXPECT_EQ(answer.Status, c.Status);
        EXPECT_EQ(answer.Output, c.Output);
    }
}

TEST(AnswerCommandLine, AnAnswerThatCannotBeWrittenFails) {
    std::vector<std::string> words{"nimbrel", "--version"};
    std::vector<char*> argv{words[0].data(), words[1].data()};
    std::ostringstream out;
    out.setstate(std::ios::badbit);
    EXPECT_EQ(AnswerCommandLine(argv, out), 1);
}

}  // namespace
}  // namespace nimbrel
