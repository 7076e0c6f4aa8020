// The program as the Debian package installs it, unpacked into a scratch
// directory and run by an ordinary user who may write none of its files; and
// the same from the build tree, run by the one who built it.

#include <gtest/gtest.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include "Harness.h"
#include "Program.h"
#include "ImagePage.h"

namespace nimbrel::testing {
namespace {

namespace fs = std::filesystem;

constexpr uid_t Nobody = 65534;
constexpr gid_t NoGroup = 65534;


// The command names of every process descended from `root`.
std::multiset<std::string> ProcessTree(pid_t root) {
    std::multiset<std::string> tree;
    for (const auto& [pid, stat] : Descendants(root)) tree.insert(stat.Name);
    return tree;
}

// The colour of one pixel of the window's first icon as the window manager
// gets it (0xAARRGGBB), or nothing when the window has no icon.
std::optional<unsigned long> IconPixel(const std::string& window, int x, int y) {
    // "_NET_WM_ICON = width, height, pixel, pixel, ..."
    const std::string out = CommandOutput({"xprop", "-id", window, "-notype", "32c", "_NET_WM_ICON"});
    const auto equals = out.find(" = ");
    if (equals == std::string::npos) return std::nullopt;
    std::vector<unsigned long> values;
    std::istringstream words(out.substr(equals + 3));
    for (std::string word; std::getline(words, word, ',');) values.push_back(std::stoul(word));
    if (values.size() < 2) return std::nullopt;
    const std::size_t index = 2 + static_cast<std::size_t>(y) * values[0] + static_cast<std::size_t>(x);
    if (x >= static_cast<int>(values[0]) || y >= static_cast<int>(values[1]) || index >= values.size())
        return std::nullopt;
    return values[index];
}

// The icon's yellow sun, where the theme's stand-in for a missing icon (a
// blue and grey program icon) is grey.
bool ShowsNimbrelsIcon(const std::string& window) {
    const auto pixel = IconPixel(window, 18, 18);  // the sun's centre at 48 by 48
    if (!pixel) return false;
    const unsigned long alpha = *pixel >> 24 & 0xff, red = *pixel >> 16 & 0xff, blue = *pixel & 0xff;
    return alpha == 0xff && red > 0xe0 && blue < 0x80;
}

// A person's own directories: home, runtime (0700) and settings, owned by them.
struct Person {
    std::string Name;
    uid_t Uid;
    gid_t Gid;
    fs::path Home, Runtime, Config;
};

Person MakePerson(const fs::path& scratch, const std::string& name, uid_t uid, gid_t gid,
                  const LoopbackServer& server) {
    Person person{name, uid, gid, scratch / name / "home", scratch / name / "runtime", scratch / name / "config"};
    WriteSettingsFor(server, person.Config / "nimbrel" / "endpoints.ini");
    fs::create_directories(person.Home);
    fs::create_directories(person.Runtime);
    for (const auto& entry : fs::recursive_directory_iterator(scratch / name))
        EXPECT_EQ(::lchown(entry.path().c_str(), uid, gid), 0) << entry.path();
    EXPECT_EQ(::chown((scratch / name).c_str(), uid, gid), 0);
    ::chmod(person.Runtime.c_str(), 0700);
    return person;
}

// The program with `arguments`, its standard output into `output` when one
// is named (a file the person may write).
pid_t Launch(const Person& person, const fs::path& program, const fs::path& dataDirectory,
             const fs::path& configDirectory, const std::vector<std::string>& arguments = {},
             const fs::path& output = {}) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Where the system's configuration is, with the update of the catalogue: /etc/xdg, here unpacked.
        ::setenv("XDG_CONFIG_DIRS", configDirectory.c_str(), 1);
        // Where a desktop finds the installed launcher and icon: /usr/share, here unpacked.
        if (!dataDirectory.empty()) ::setenv("XDG_DATA_DIRS", (dataDirectory.string() + ":/usr/share").c_str(), 1);
        ::setenv("HOME", person.Home.c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", person.Runtime.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", person.Config.c_str(), 1);
        ::unsetenv("XDG_CACHE_HOME");
        if (person.Uid != ::geteuid() &&
            (::setgroups(0, nullptr) != 0 || ::setgid(person.Gid) != 0 || ::setuid(person.Uid) != 0))
            ::_exit(126);
        if (::chdir(person.Home.c_str()) != 0) ::_exit(126);
        if (!output.empty() && !std::freopen(output.c_str(), "w", stdout)) ::_exit(126);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    return pid;
}

// A copy a failed check leaves running is ended, so that the next finds the
// display as it was.
struct EndsWithTheTest {
    pid_t Pid;
    ~EndsWithTheTest() {
        if (::waitpid(Pid, nullptr, WNOHANG) != 0) return;
        ::kill(Pid, SIGKILL);
        ::waitpid(Pid, nullptr, 0);
    }
};

fs::path PackageFile() {
    for (const auto& entry : fs::directory_iterator(NIMBREL_PACKAGE_DIR)) {
        const std::string name = entry.path().filename();
        if (name.starts_with("nimbrel_" NIMBREL_TEST_VERSION "_") && name.ends_with(".deb")) return entry.path();
    }
    return {};
}

struct Copy {
    const char* Name;
    fs::path Program;
    bool AsNobody;      // else as the owner of the program's directory
    bool PageBeside;    // else in the person's runtime directory
    fs::path DataDirectory;  // the installation's share/, for the icon theme
    fs::path ConfigDirectory;  // the installation's etc/xdg, with the update of the catalogue
};

// Starts the copy, chooses an image product with the keyboard, closes it by
// the window manager, and checks where the page was and that it is gone.
void ChooseAnImageAndClose(const Copy& copy, const fs::path& scratch, const fs::path& tree) {
    SCOPED_TRACE(copy.Name);
    LoopbackServer server;
    const Person person = copy.AsNobody ? MakePerson(scratch, "nobody", Nobody, NoGroup, server)
                                        : MakePerson(scratch, "owner", ::geteuid(), ::getegid(), server);
    const fs::path pageDirectory = copy.PageBeside ? copy.Program.parent_path() : person.Runtime / "nimbrel";
    const fs::path page = pageDirectory / "temp.htm";
    ASSERT_FALSE(fs::exists(page));

    // The update is there, and read: a bad line of it would be a message at start.
    ASSERT_TRUE(fs::is_regular_file(copy.ConfigDirectory / "nimbrel" / "products.ini")) << copy.ConfigDirectory;
    const pid_t pid = Launch(person, copy.Program, copy.DataDirectory, copy.ConfigDirectory);
    const EndsWithTheTest guard{pid};
    const x11::WindowId window = WaitUntilReadyForInput(pid, server);
    ASSERT_NE(window, 0u);
    // Newer GTK (4.18) loads the SVG library at its own start; 4.8 does
    // not, and the icon must not bring it.
    const std::string maps = "/proc/" + std::to_string(pid) + "/maps";
    const bool toolkitLoadsSvg = ReadFile(maps).find("librsvg") != std::string::npos;
    EXPECT_TRUE(x11::WindowsNamed(MessageTitle).empty()) << "a message at start";
    const std::string id = std::to_string(window);
    // What a desktop matches with the launcher entry, and the entry's icon.
    EXPECT_NE(CommandOutput({"xprop", "-id", id, "WM_CLASS"}).find("= \"org.nimbrel.Nimbrel\", \"org.nimbrel.Nimbrel\""),
              std::string::npos);
    // The icon comes once the start page has loaded.
    EXPECT_TRUE(RunUntil([&] { return ShowsNimbrelsIcon(id); }, 10s)) << "the window does not show Nimbrel's icon";
    // It is the installed picture of the window icon's size: the SVG
    // library, 7 MB of the process's memory, is not loaded for it.
    if (!toolkitLoadsSvg) {
        EXPECT_EQ(ReadFile(maps).find("librsvg"), std::string::npos)
            << "the window's process loaded the SVG library for its icon";
    }
    // Once, at a person's pace.
    x11::Type(NorthAmericaInfraredKeys);
    EXPECT_TRUE(server.WaitForRequest(NorthAmericaInfraredImage, 0, 20s)) << "the image was not asked for";
    EXPECT_EQ(ReadFile(page), ImagePageText("http://" + server.HostAndPort() + NorthAmericaInfraredImage));

    struct stat info {};
    ASSERT_EQ(::lstat(page.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, person.Uid);
    if (!copy.PageBeside) {
        ASSERT_EQ(::stat(pageDirectory.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        EXPECT_EQ(info.st_uid, person.Uid);
    }
    for (const auto& entry : fs::recursive_directory_iterator(tree))
        EXPECT_FALSE(entry.path().filename() == "temp.htm" && entry.path() != page) << entry.path();

    // The engine's pages run in its bubblewrap sandbox, unless this machine
    // cannot make one (the display script then says so and turns it off).
    if (!std::getenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS")) {
        const auto processes = ProcessTree(pid);
        EXPECT_TRUE(processes.contains("bwrap")) << "no bubblewrap among the program's processes";
        EXPECT_TRUE(processes.contains(WebProcessName)) << "no web process";
    }

    x11::Type({"alt+F4"});  // the window manager's close
    EXPECT_EQ(WaitForExit(pid, 15s), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(page))) << "close left the image page";

    // A product its publisher moved is asked for where the update says,
    // on the host the person's settings point its endpoint at.
    const fs::path checked = person.Home / "checked.tsv";
    const pid_t check = Launch(person, copy.Program, copy.DataDirectory, copy.ConfigDirectory,
                               {"--check-products", "--format=tsv"}, checked);
    const EndsWithTheTest checkGuard{check};
    EXPECT_TRUE(WaitForExit(check, 90s).has_value()) << "the check did not end";
    const std::string rows = ReadFile(checked);
    EXPECT_NE(rows.find("\nMnuNationalDopplerRadar\tNorth America Doppler Radar\thttp://" + server.HostAndPort() +
                        "/ridge/standard/CONUS_0.gif\t"),
              std::string::npos)
        << rows.substr(0, 2000);
}

TEST(InstalledProgramTest, AnOrdinaryUserGetsTheImagePageInTheirOwnRuntimeDirectory) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run the program as another user";
    const fs::path deb = PackageFile();
    ASSERT_FALSE(deb.empty()) << "no package in " NIMBREL_PACKAGE_DIR "; scripts/package builds it";
    const ScratchDirectory scratch("installed");
    ::chmod(scratch.Path().c_str(), 0755);  // reachable by the user
    const fs::path root = scratch.Path() / "root";
    ASSERT_EQ(CommandOutput({"dpkg-deb", "-x", deb.string(), root.string()}), "");
    ASSERT_TRUE(fs::exists(root / "usr/bin/nimbrel"));
    ChooseAnImageAndClose({"installed", root / "usr/bin/nimbrel", true, false, root / "usr/share", root / "etc/xdg"},
                          scratch.Path(), root);
}

// Its data directory belongs to whoever unpacked it (root, for /usr/share):
// even they get the page in their own runtime directory, so that nothing a
// crash leaves can block the package's removal.
TEST(InstalledProgramTest, ItsOwnerGetsTheImagePageInTheirOwnRuntimeDirectoryToo) {
    const fs::path deb = PackageFile();
    ASSERT_FALSE(deb.empty()) << "no package in " NIMBREL_PACKAGE_DIR "; scripts/package builds it";
    const ScratchDirectory scratch("installed-owner");
    const fs::path root = scratch.Path() / "root";
    ASSERT_EQ(CommandOutput({"dpkg-deb", "-x", deb.string(), root.string()}), "");
    ChooseAnImageAndClose({"installed, run by its owner", root / "usr/bin/nimbrel", false, false, root / "usr/share",
                           root / "etc/xdg"},
                          scratch.Path(), root);
}

TEST(InstalledProgramTest, TheBuildTreeStillWritesBesideTheProgram) {
    const fs::path program = NIMBREL_PROGRAM;
    struct stat info {};
    ASSERT_EQ(::stat(program.parent_path().c_str(), &info), 0);
    if (info.st_uid != ::geteuid()) GTEST_SKIP() << "the build tree is not this user's";
    const ScratchDirectory scratch("build-tree");
    ChooseAnImageAndClose({"build tree", program, false, true, {}, program.parent_path().parent_path() / "xdg"},
                          scratch.Path(), program.parent_path());
}

}  // namespace
}  // namespace nimbrel::testing
