#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "ReadFile.h"
#include "StateFile.h"
#include "ScratchDirectory.h"

namespace nimbrel {
namespace {

std::string Read(const std::filesystem::path& file) { return testing::ReadFile(file); }

class StateFileTest : public ::testing::Test {
public:
    std::filesystem::path Directory() const { return temp.Path() / "state" / "nimbrel"; }
    std::filesystem::path File() const { return Directory() / "state.ini"; }
    void Write(const std::string& text) {
        std::filesystem::create_directories(Directory());
        std::ofstream(File()) << text;
    }

    testing::ScratchDirectory temp;
};

TEST_F(StateFileTest, ALevelWrittenIsReadBack) {
    const StateFile state(File());
    std::string problem;
    ASSERT_TRUE(state.WriteZoom(1.33, problem)) << problem;
    EXPECT_EQ(Read(File()), "[Window]\nZoom=1.33\n");
    const auto level = state.ReadZoom(problem);
    EXPECT_EQ(problem, "");
    ASSERT_TRUE(level);
    EXPECT_DOUBLE_EQ(*level, 1.33);
    // Only this user may look into the directory.
    struct stat info {};
    ASSERT_EQ(::stat(Directory().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(File().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// Written to a fresh file and renamed: no scratch file stays behind, and a
// link planted at the file's name is replaced, never written through.
TEST_F(StateFileTest, WritingReplacesTheFileInOneStep) {
    std::filesystem::create_directories(Directory());
    const auto elsewhere = temp.Path() / "elsewhere";
    std::ofstream(elsewhere) << "keep";
    std::filesystem::create_symlink(elsewhere, File());
    std::string problem;
    ASSERT_TRUE(StateFile(File()).WriteZoom(0.8, problem)) << problem;
    EXPECT_EQ(Read(elsewhere), "keep");
    EXPECT_FALSE(std::filesystem::is_symlink(File()));
    EXPECT_EQ(Read(File()), "[Window]\nZoom=0.80\n");
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(Directory())) ++entries;
    EXPECT_EQ(entries, 1);
}

TEST_F(StateFileTest, NoFileYetIsNoProblem) {
    std::string problem = "left over";
    EXPECT_FALSE(StateFile(File()).ReadZoom(problem));
    EXPECT_EQ(problem, "");
}

// Whatever is there, the answer is no level and a reason; nothing blocks.
TEST_F(StateFileTest, AFileThatCannotBeUsedCostsOnlyTheLevel) {
    struct Case {
        const char* Meaning;
        std::function<void(StateFileTest&)> Make;
    };
    const Case cases[] = {
        {"no key file", [](StateFileTest& t) { t.Write("zoom please\n"); }},
        {"no zoom in it", [](StateFileTest& t) { t.Write("[Window]\nWidth=3\n"); }},
        {"no number", [](StateFileTest& t) { t.Write("[Window]\nZoom=large\n"); }},
        {"not text", [](StateFileTest& t) { t.Write(std::string("[Window]\nZoom=\xff\xfe\0\x01", 14)); }},
        {"far too large", [](StateFileTest& t) { t.Write("[Window]\nZoom=1.1\n#" + std::string(100000, 'x') + "\n"); }},
        {"a directory", [](StateFileTest& t) { std::filesystem::create_directories(t.File()); }},
        {"a named pipe", [](StateFileTest& t) {
            std::filesystem::create_directories(t.Directory());
            ASSERT_EQ(::mkfifo(t.File().c_str(), 0600), 0);
        }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Meaning);
        std::filesystem::remove_all(temp.Path() / "state");
        c.Make(*this);
        std::string problem;
        EXPECT_FALSE(StateFile(File()).ReadZoom(problem));
        EXPECT_NE(problem.find(File().string()), std::string::npos) << problem;
    }
}

TEST_F(StateFileTest, ADirectoryThatCannotBeUsedIsNotWrittenThrough) {
    struct Case {
        const char* Meaning;
        std::function<void(StateFileTest&)> Make;
    };
    const Case cases[] = {
        {"a link to another directory", [](StateFileTest& t) {
            std::filesystem::create_directories(t.temp.Path() / "state");
            std::filesystem::create_directories(t.temp.Path() / "other");
            std::filesystem::create_directory_symlink(t.temp.Path() / "other", t.Directory());
        }},
        {"a file", [](StateFileTest& t) {
            std::filesystem::create_directories(t.temp.Path() / "state");
            std::ofstream(t.Directory()) << "";
        }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Meaning);
        std::filesystem::remove_all(temp.Path() / "state");
        std::filesystem::remove_all(temp.Path() / "other");
        c.Make(*this);
        std::string problem;
        EXPECT_FALSE(StateFile(File()).WriteZoom(1.1, problem));
        EXPECT_NE(problem, "");
        EXPECT_FALSE(std::filesystem::exists(temp.Path() / "other" / "state.ini"));
    }
}

TEST_F(StateFileTest, AnEmptyPathKeepsNothing) {
    std::string problem;
    EXPECT_TRUE(StateFile({}).WriteZoom(1.1, problem));
    EXPECT_FALSE(StateFile({}).ReadZoom(problem));
    EXPECT_EQ(problem, "");
}

}  // namespace
}  // namespace nimbrel
