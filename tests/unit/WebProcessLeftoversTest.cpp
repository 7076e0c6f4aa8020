// The engine's helper directories that the program removes, and the ones it
// leaves alone, tried against a real directory and real ended processes.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ScratchDirectory.h"
#include "WebProcessLeftovers.h"

namespace nimbrel {
namespace {

TEST(WebProcessLeftoversTest, RemovesOnlyOwnEndedDirectories) {
    const testing::ScratchDirectory scratch;
    const pid_t self = ::getpid();
    const pid_t ended = [] {
        const pid_t child = ::fork();
        if (child == 0) ::_exit(0);
        int status = 0;
        ::waitpid(child, &status, 0);
        return child;  // gone, and collected
    }();
    struct Row {
        std::string Name;
        std::string Info;  // bwrapinfo.json, or none
        bool Removed;      // by RemoveEnded
        bool RemovedAtEnd;  // by RemoveAll
    };
    const auto info = [](pid_t child) {
        return "{\n    \"child-pid\": " + std::to_string(child) + ",\n    \"pid-namespace\": 4026532251\n}\n";
    };
    const std::string own = "webkit-" + std::to_string(self) + "-";
    const std::vector<Row> rows = {
        {own + "1", info(ended), true, true},
        {own + "2", info(self), false, true},       // its helper still runs
        {own + "3", "", false, true},               // not written yet: the helper is starting
        {own + "4", "{ \"child-pid\": ", false, true},
        {"webkit-1-5", info(ended), false, false},  // another program's
        {"webkit-" + std::to_string(self) + "0-6", info(ended), false, false},
        {own + "x", info(ended), false, false},
        {"something-else", info(ended), false, false},
    };
    for (const Row& row : rows) {
        std::filesystem::create_directories(scratch.Path() / row.Name);
        if (!row.Info.empty()) std::ofstream(scratch.Path() / row.Name / "bwrapinfo.json") << row.Info;
    }
    // A link is never followed, a plain file never taken for a directory.
    const auto outside = scratch.Path() / "outside";
    std::filesystem::create_directories(outside);
    std::ofstream(outside / "bwrapinfo.json") << info(ended);
    std::filesystem::create_directory_symlink(outside, scratch.Path() / (own + "7"));
    std::ofstream(scratch.Path() / (own + "8")) << info(ended);

    EXPECT_EQ(leftovers::RemoveEnded(scratch.Path(), self), 1);
    for (const Row& row : rows) EXPECT_EQ(!std::filesystem::exists(scratch.Path() / row.Name), row.Removed) << row.Name;
    EXPECT_EQ(leftovers::RemoveAll(scratch.Path(), self), 3);
    for (const Row& row : rows)
        EXPECT_EQ(!std::filesystem::exists(scratch.Path() / row.Name), row.RemovedAtEnd) << row.Name;
    EXPECT_TRUE(std::filesystem::exists(outside / "bwrapinfo.json"));
    EXPECT_TRUE(std::filesystem::is_symlink(scratch.Path() / (own + "7")));
    EXPECT_TRUE(std::filesystem::exists(scratch.Path() / (own + "8")));
    EXPECT_EQ(leftovers::RemoveEnded(scratch.Path() / "missing", self), 0);
}

}  // namespace
}  // namespace nimbrel
