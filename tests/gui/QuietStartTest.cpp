// A start on an account that has never run Nimbrel says nothing on standard
// error: no font cache the page processes cannot write, no box without a
// parent. The test session has no session bus, which a desktop has; the
// lines that say so are the session's, not the program's.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "Program.h"

namespace nimbrel::testing {
namespace {

constexpr uid_t Nobody = 65534;

// What the program wrote on standard error, less the test session's own.
std::string Said(const std::filesystem::path& file) {
    std::istringstream in(ReadFile(file));
    std::string said;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line.find("Failed to connect to bus") != std::string::npos ||
            line.find("Can't connect to a11y bus") != std::string::npos ||
            (line.starts_with("Nimbrel: the session bus at ") && line.ends_with(" does not answer; going on without one.")))
            continue;
        said += line + "\n";
    }
    return said;
}

class QuietStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* backend = g_getenv("GDK_BACKEND");
        if (!backend || !g_str_has_prefix(backend, "x11"))
            GTEST_SKIP() << "the box is closed with xdotool's Return, which reaches X11 windows only";
    }

    // Starts the program with `home` as its fresh home, standard error into
    // a file; `asUser` runs it as that user (root only).
    pid_t Launch(const Installation& program, const std::filesystem::path& home, std::vector<std::string> asUser = {}) {
        // The home's own places, as an account has them without settings of its own.
        std::vector<std::string> wrapper{"env", "-u", "XDG_CACHE_HOME", "-u", "XDG_DATA_HOME"};
        for (std::string& word : asUser) wrapper.push_back(std::move(word));
        for (const char* word : {"sh", "-c", "exec \"$0\" 2>\"$ERRORS\""}) wrapper.emplace_back(word);
        return program.Launch(wrapper, {"HOME=" + home.string(), "ERRORS=" + errors.string()});
    }
    void SeeTheStartThrough(pid_t pid, bool box) {
        if (box) {
            ASSERT_TRUE(WaitForWindow(pid, MessageTitle)) << "no box at the start";
            RunFor(500ms);
            x11::PointerToCorner();
            x11::Type({"Return"});
        }
        ASSERT_TRUE(WaitForWindow(pid)) << "no window";
        ASSERT_TRUE(server.WaitForRequest("/", 0, 30s)) << "the start page was never asked for";
        RunFor(3s);  // the page processes start and draw
        Stop(pid);
    }

    LoopbackServer server;
    ScratchDirectory scratch{"quiet"};
    std::filesystem::path errors = scratch.Path() / "errors";
};

// A line the program cannot use is said in a box over the window.
TEST_F(QuietStartTest, AFreshHomeAndABoxAtTheStart) {
    const Installation program(server, "NoSuchKey=example.org\n");
    const auto home = scratch.Path() / "home";
    std::filesystem::create_directories(home);
    const pid_t pid = Launch(program, home);
    ASSERT_NO_FATAL_FAILURE(SeeTheStartThrough(pid, true));
    EXPECT_EQ(Said(errors), "");
    EXPECT_TRUE(std::filesystem::is_directory(home / ".cache" / "fontconfig"));
}

// A home the user may read but not write (an account made without one of
// its own, a read-only home), holding fonts the system's cache does not
// cover: their cache goes in the session's runtime directory.
TEST_F(QuietStartTest, AHomeThatCannotBeWrittenWithFontsOfItsOwn) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run the program as another user";
    char font[4096] = {};
    std::FILE* match = ::popen("fc-match -f '%{file}' monospace", "r");
    ASSERT_TRUE(match && std::fgets(font, sizeof font, match)) << "fc-match found no font";
    ::pclose(match);
    const auto home = scratch.Path() / "home";
    std::filesystem::create_directories(home / ".local" / "share" / "fonts");
    std::filesystem::copy_file(font, home / ".local" / "share" / "fonts" / std::filesystem::path(font).filename());

    const Installation program(server);
    // The user reaches the program, its settings and its runtime directory; the home stays root's.
    for (auto directory = program.ProgramDirectory(); directory != directory.root_path();
         directory = directory.parent_path()) {
        if (directory == std::filesystem::temp_directory_path()) break;
        ::chmod(directory.c_str(), 0755);
    }
    ::chmod(scratch.Path().c_str(), 0755);
    ::chmod(program.SettingsFile().parent_path().parent_path().c_str(), 0755);
    ::chmod(program.SettingsFile().parent_path().c_str(), 0755);
    ::chmod(program.SettingsFile().c_str(), 0644);
    ASSERT_EQ(::chown(program.RuntimeDirectory().c_str(), Nobody, Nobody), 0);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(program.RuntimeDirectory()))
        ASSERT_EQ(::lchown(entry.path().c_str(), Nobody, Nobody), 0);
    std::ofstream(errors).close();
    ASSERT_EQ(::chown(errors.c_str(), Nobody, Nobody), 0);

    const pid_t pid = Launch(program, home, {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    ASSERT_NO_FATAL_FAILURE(SeeTheStartThrough(pid, false));
    EXPECT_EQ(Said(errors), "");
    EXPECT_FALSE(std::filesystem::exists(home / ".cache"));
    EXPECT_TRUE(std::filesystem::is_directory(program.RuntimeDirectory() / "nimbrel" / "cache" / "fontconfig"));
}

}  // namespace
}  // namespace nimbrel::testing
