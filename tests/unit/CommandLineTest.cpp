#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "CommandLine.h"
#include "Texts.h"

namespace nimbrel {
namespace {

struct Answer {
    std::optional<int> Status;
    std::string Output;
    std::string Errors = {};
};

Answer Answered(std::vector<std::string> words) {
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    std::ostringstream out, err;
    const auto status = AnswerCommandLine(argv, out, err);
    return {status, out.str(), err.str()};
}

TEST(AnswerCommandLine, VersionAndHelpAreAnsweredEverythingElseStartsTheProgram) {
    const std::string help(texts::CommandLineHelp);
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
    // The help names every option the program takes and says what it does,
    // on the option's own line.
    struct Option {
        const char* Name;
        const char* Says;
    };
    for (const auto& [name, says] : {Option{"-h, --help", "help"}, Option{"--version", "version"},
                                     Option{"--check-products", "ask every product"},
                                     Option{"--format=tsv", "tab-separated"}, Option{"--suggest", "products.ini"}}) {
        const auto at = help.find("  " + std::string(name) + " ");
        ASSERT_NE(at, std::string::npos) << name;
        const auto end = help.find('\n', at);
        EXPECT_NE(help.substr(at, end - at).find(says), std::string::npos) << help.substr(at, end - at);
    }
}

TEST(AnswerCommandLine, AnAnswerThatCannotBeWrittenFails) {
    std::vector<std::string> words{"nimbrel", "--version"};
    std::vector<char*> argv{words[0].data(), words[1].data()};
    std::ostringstream out, err;
    out.setstate(std::ios::badbit);
    EXPECT_EQ(AnswerCommandLine(argv, out, err), 1);
}

// The check's own options, read without running it.
TEST(ParseCommandLine, TheCheckTakesItsTwoOptionsAndAnythingElseIsAUsageError) {
    using enum CommandLine::Action;
    struct Case {
        std::vector<std::string> Words;
        CommandLine::Action What;
        bool Tsv = false;
        bool Suggest = false;
    };
    const Case cases[] = {
        {{"nimbrel", "--check-products"}, CheckProducts},
        {{"nimbrel", "--check-products", "--format=tsv"}, CheckProducts, true},
        {{"nimbrel", "--suggest", "--check-products"}, CheckProducts, false, true},
        {{"nimbrel", "--check-products", "--format=tsv", "--suggest"}, CheckProducts, true, true},
        {{"nimbrel", "--check-products", "--format=csv"}, UsageError},
        {{"nimbrel", "--check-products", "--format"}, UsageError},
        {{"nimbrel", "--check-products", "http://example.org/"}, UsageError},
        {{"nimbrel", "--suggest"}, UsageError},
        {{"nimbrel", "--format=tsv"}, UsageError},
        {{"nimbrel", "--check-products", "--help"}, Help},
        {{"nimbrel", "stray"}, StartWindow},
    };
    for (const auto& c : cases) {
        std::string trace;
        for (const auto& word : c.Words) trace += "[" + word + "]";
        SCOPED_TRACE(trace);
        std::vector<std::string> words = c.Words;
        std::vector<char*> argv;
        for (auto& word : words) argv.push_back(word.data());
        std::ostringstream err;
        const CommandLine line = ParseCommandLine(argv, err);
        EXPECT_EQ(line.What, c.What);
        EXPECT_EQ(err.str().empty(), c.What != UsageError) << err.str();
        if (c.What != CheckProducts) continue;
        EXPECT_EQ(line.Tsv, c.Tsv);
        EXPECT_EQ(line.Suggest, c.Suggest);
    }
    EXPECT_EQ(Answered({"nimbrel", "--check-products", "--format=csv"}).Status, 2);
}

}  // namespace
}  // namespace nimbrel
