#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "EarlierCopy.h"
#include "ReadFile.h"
#include "ScratchDirectory.h"

namespace nimbrel {
namespace {

namespace fs = std::filesystem;

// The id of a process that has ended and been collected.
pid_t EndedPid() {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

TEST(EarlierCopy, TheRecordNamesACopyThatEndedOrNothing) {
    const pid_t ended = EndedPid();
    struct Case {
        const char* Name;
        std::function<void(const fs::path& record, const fs::path& elsewhere)> Plant;
        bool Ended;
    };
    const auto write = [](std::string text) {
        return [text](const fs::path& record, const fs::path&) { std::ofstream(record) << text; };
    };
    const Case cases[] = {
        {"no record: the first start, or an earlier copy closed", nullptr, false},
        {"a copy that ended", write(std::to_string(ended) + "\n"), true},
        {"a copy that ended, no line end", write(std::to_string(ended)), true},
        {"its id in use again", write(std::to_string(::getppid()) + "\n"), false},
        {"this very process", write(std::to_string(::getpid()) + "\n"), false},
        {"not a number", write("nimbrel\n"), false},
        {"a number and more", write(std::to_string(ended) + " 12\n"), false},
        {"a negative number", write("-" + std::to_string(ended) + "\n"), false},
        {"init", write("1\n"), false},
        {"empty", write(""), false},
        {"a link to a record elsewhere", [ended](const fs::path& record, const fs::path& elsewhere) {
             std::ofstream(elsewhere) << ended << "\n";
             fs::create_symlink(elsewhere, record);
         }, false},
        {"a directory", [](const fs::path& record, const fs::path&) { fs::create_directory(record); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const testing::ScratchDirectory dir;
        const fs::path record = earlier::RecordIn(dir.Path());
        if (c.Plant) c.Plant(record, dir.Path() / "elsewhere");
        const auto found = earlier::EndedCopy(record);
        EXPECT_EQ(found.has_value(), c.Ended);
        if (found) {
            EXPECT_EQ(*found, ended);
        }
    }
}

TEST(EarlierCopy, CleaningUpRemovesOnlyWhatTheEndedCopyLeft) {
    const testing::ScratchDirectory dir;
    const pid_t ended = EndedPid();
    const std::string own = "webkit-" + std::to_string(ended) + "-";
    const fs::path webkit = dir.Path() / ".flatpak";
    const fs::path elsewhere = dir.Path() / "elsewhere";
    for (const std::string& name : {own + "4", own + "18"}) fs::create_directories(webkit / name / "tmp");
    const std::string another = "webkit-" + std::to_string(::getppid()) + "-4";
    fs::create_directories(webkit / another);
    fs::create_directories(elsewhere);
    fs::create_directory_symlink(elsewhere, webkit / (own + "7"));
    std::ofstream(webkit / (own + "9")) << "not a directory";
    const fs::path page = dir.Path() / "pages" / "temp.htm";
    fs::create_directories(page.parent_path());
    std::ofstream(page) << "the dead copy's page";

    EXPECT_EQ(earlier::CleanUpAfter(ended, page, webkit), 3);
    EXPECT_FALSE(fs::exists(webkit / (own + "4")));
    EXPECT_FALSE(fs::exists(webkit / (own + "18")));
    EXPECT_FALSE(fs::exists(page));
    EXPECT_TRUE(fs::exists(webkit / another)) << "another copy's directory";
    EXPECT_TRUE(fs::is_symlink(webkit / (own + "7")));
    EXPECT_TRUE(fs::exists(elsewhere)) << "removed through a link";
    EXPECT_TRUE(fs::is_regular_file(webkit / (own + "9")));
}

TEST(EarlierCopy, APageThatIsALinkIsLeftAndItsTargetUntouched) {
    const testing::ScratchDirectory dir;
    const fs::path target = dir.Path() / "someone's file";
    std::ofstream(target) << "keep";
    const fs::path page = dir.Path() / "temp.htm";
    fs::create_symlink(target, page);
    EXPECT_EQ(earlier::CleanUpAfter(EndedPid(), page, dir.Path() / ".flatpak"), 0);
    EXPECT_EQ(testing::ReadFile(target), "keep");
    EXPECT_TRUE(fs::is_symlink(page));
}

TEST(EarlierCopy, TheRecordIsWrittenInFullReplacingALinkAndForgottenAtAClose) {
    const testing::ScratchDirectory dir;
    const fs::path record = earlier::RecordIn(dir.Path());
    const fs::path target = dir.Path() / "someone's file";
    std::ofstream(target) << "keep";
    fs::create_symlink(target, record);

    ASSERT_TRUE(earlier::Record(record, 4242));
    EXPECT_FALSE(fs::is_symlink(record));
    EXPECT_EQ(testing::ReadFile(record), "4242\n");
    EXPECT_EQ(testing::ReadFile(target), "keep");
    struct stat info {};
    ASSERT_EQ(::stat(record.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 2) << "a fresh file left";

    earlier::Forget(record, 4343);
    EXPECT_TRUE(fs::exists(record)) << "the record of another copy was forgotten";
    earlier::Forget(record, 4242);
    EXPECT_FALSE(fs::exists(record));
}

}  // namespace
}  // namespace nimbrel
