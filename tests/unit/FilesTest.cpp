#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <optional>

#include "Files.h"
#include "ScratchDirectory.h"

namespace nimbrel {
namespace {

namespace fs = std::filesystem;

void Touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
}

TEST(LocalPagesDirectory, BesideTheProgramOrWhereTheInstallationKeepsThem) {
    struct Case {
        const char* Name;
        std::vector<const char*> Files;  // under the scratch directory
        const char* Expected;
    };
    const Case cases[] = {
        {"build tree", {"bin/WeatherWarnings.htm"}, "bin"},
        {"installed", {"share/nimbrel/WeatherWarnings.htm"}, "share/nimbrel"},
        {"pages beside win", {"bin/WeatherWarnings.htm", "share/nimbrel/WeatherWarnings.htm"}, "bin"},
        {"an installation missing its pages still looks there", {"share/nimbrel/"}, "share/nimbrel"},
        {"nowhere: the program's own directory", {}, "bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const testing::ScratchDirectory dir;
        fs::create_directories(dir.Path() / "bin");
        for (const char* file : c.Files) {
            if (std::string_view(file).ends_with('/')) fs::create_directories(dir.Path() / file);
            else Touch(dir.Path() / file);
        }
        const fs::path found = LocalPagesDirectory(dir.Path() / "bin", "../share/nimbrel");
        // Exactly this text: the warnings page's path is compared with a title.
        EXPECT_EQ(found.string(), (dir.Path() / c.Expected).string());
    }
}

// The person running the program: when the tests run as root, `nobody`, so
// that directories of another user and unwritable ones can be made.
struct Person {
    uid_t Uid;
    gid_t Gid;
    bool CanChangeOwners;
};

Person TestPerson() {
    if (::geteuid() == 0) return {65534, 65534, true};
    return {::geteuid(), ::getegid(), false};
}

// Runs `rule` as the person, in a child process when that needs other ids.
PageDirectory AsPerson(const Person& person, const std::function<PageDirectory()>& rule) {
    if (person.Uid == ::geteuid()) return rule();
    int pipe[2];
    if (::pipe(pipe) != 0) return {{}, -1};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipe[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(person.Gid) != 0 || ::setuid(person.Uid) != 0) ::_exit(2);
        const PageDirectory where = rule();
        const std::string answer = std::to_string(where.Error) + "\n" + where.Path.string();
        const bool written = ::write(pipe[1], answer.data(), answer.size()) == static_cast<ssize_t>(answer.size());
        ::_exit(written ? 0 : 3);
    }
    ::close(pipe[1]);
    std::string answer;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {{}, -1};
    const auto newline = answer.find('\n');
    return {answer.substr(newline + 1), std::stoi(answer.substr(0, newline))};
}

void Own(const fs::path& path, uid_t uid, gid_t gid, mode_t mode) {
    ASSERT_EQ(::lchown(path.c_str(), uid, gid), 0) << path;
    if (!fs::is_symlink(path)) {
        ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
    }
}

mode_t ModeOf(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST(ImagePageDirectory, TheApplicationDirectoryOnlyWhenItIsThePersonsOwn) {
    const Person person = TestPerson();
    const uid_t other = person.CanChangeOwners ? 0 : person.Uid;
    struct Case {
        const char* Name;
        bool NeedsOtherOwner;
        uid_t AppOwner;
        mode_t AppMode;
        bool Beside;  // else in the private runtime directory
    };
    const Case cases[] = {
        {"owned and writable: the build tree", false, person.Uid, 0755, true},
        {"owned but not writable", false, person.Uid, 0555, false},
        {"another user's, as an installation is", true, other, 0755, false},
        {"another user's, writable by everyone", true, other, 0777, false},
        {"owned, but everyone may write it", false, person.Uid, 0777, false},
        {"owned, and the group may write it", false, person.Uid, 0775, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.NeedsOtherOwner && !person.CanChangeOwners) continue;  // needs root to make
        const testing::ScratchDirectory dir;
        const fs::path app = dir.Path() / "app";
        const fs::path runtime = dir.Path() / "runtime";
        fs::create_directories(app);
        fs::create_directories(runtime);
        Own(runtime, person.Uid, person.Gid, 0700);
        Own(app, c.AppOwner, person.Gid, c.AppMode);
        const PageDirectory where =
            AsPerson(person, [&] { return ImagePageDirectory(app, {runtime, dir.Path() / "cache"}); });
        EXPECT_EQ(where.Error, 0) << std::strerror(where.Error);
        EXPECT_EQ(where.Path, c.Beside ? app : runtime / "nimbrel");
        if (!c.Beside) {
            EXPECT_EQ(ModeOf(runtime / "nimbrel"), 0700u);
            EXPECT_FALSE(fs::exists(dir.Path() / "cache")) << "the runtime directory comes first";
        }
    }
}

TEST(ImagePageDirectory, ThePrivateDirectoryIsMadeOrRefusedNeverFollowed) {
    const Person person = TestPerson();
    struct Case {
        const char* Name;
        bool NeedsOtherOwner;
        bool HasRuntime;                                     // XDG_RUNTIME_DIR set to <dir>/runtime
        std::function<void(const fs::path& dir, const Person&)> Plant;  // before the rule runs
        const char* Expected;                                // under <dir>; nullptr: refused
        int Error;
    };
    const fs::path elsewhere = "elsewhere";
    const Case cases[] = {
        {"made in the runtime directory", false, true, nullptr, "runtime/nimbrel", 0},
        {"no runtime directory: the cache, made too", false, false, nullptr, "cache/nimbrel", 0},
        {"a runtime directory that is not there: the cache", false, true,
         [](const fs::path& dir, const Person&) { fs::remove(dir / "runtime"); }, "cache/nimbrel", 0},
        {"kept, and made private again", false, true,
         [](const fs::path& dir, const Person& p) {
             fs::create_directory(dir / "runtime/nimbrel");
             Own(dir / "runtime/nimbrel", p.Uid, p.Gid, 0755);
         },
         "runtime/nimbrel", 0},
        {"a link planted in its place", false, true,
         [](const fs::path& dir, const Person& p) {
             fs::create_directory(dir / "elsewhere");
             Own(dir / "elsewhere", p.Uid, p.Gid, 0700);
             fs::create_directory_symlink(dir / "elsewhere", dir / "runtime/nimbrel");
             Own(dir / "runtime/nimbrel", p.Uid, p.Gid, 0);
         },
         nullptr, ENOTDIR},  // O_NOFOLLOW with O_DIRECTORY words it so
        {"a file in its place", false, true,
         [](const fs::path& dir, const Person& p) {
             Touch(dir / "runtime/nimbrel");
             Own(dir / "runtime/nimbrel", p.Uid, p.Gid, 0600);
         },
         nullptr, ENOTDIR},
        {"another user's directory in its place", true, true,
         [](const fs::path& dir, const Person& p) {
             fs::create_directory(dir / "runtime/nimbrel");
             Own(dir / "runtime/nimbrel", 0, p.Gid, 0777);
         },
         nullptr, EPERM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.NeedsOtherOwner && !person.CanChangeOwners) continue;
        const testing::ScratchDirectory dir;
        const fs::path app = dir.Path() / "app";  // not the person's: root's, or unwritable
        fs::create_directories(app);
        Own(app, person.CanChangeOwners ? 0 : person.Uid, person.Gid, 0555);
        fs::create_directories(dir.Path() / "runtime");
        Own(dir.Path() / "runtime", person.Uid, person.Gid, 0700);
        Own(dir.Path(), person.Uid, person.Gid, 0755);  // so that the cache can be made in it
        if (c.Plant) c.Plant(dir.Path(), person);
        const UserDirectories user{c.HasRuntime ? dir.Path() / "runtime" : fs::path(), dir.Path() / "cache"};
        const PageDirectory where = AsPerson(person, [&] { return ImagePageDirectory(app, user); });
        EXPECT_EQ(where.Error, c.Error) << std::strerror(where.Error);
        if (c.Expected) {
            EXPECT_EQ(where.Path, dir.Path() / c.Expected);
            EXPECT_EQ(ModeOf(dir.Path() / c.Expected), 0700u);
        } else {
            EXPECT_TRUE(where.Path.empty());
        }
        if (fs::exists(dir.Path() / "elsewhere")) {
            EXPECT_TRUE(fs::is_empty(dir.Path() / "elsewhere"));
        }
    }
}

// Sets or clears environment variables for one scope, as they were afterwards.
class Environment {
public:
    Environment(std::initializer_list<std::pair<const char*, const char*>> values) {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name);
            saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            if (value) ::setenv(name, value, 1);
            else ::unsetenv(name);
        }
    }
    ~Environment() {
        for (const auto& [name, value] : saved_) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(UserDirectories, FollowTheBaseDirectoryRules) {
    struct Case {
        const char* Runtime;
        const char* Cache;
        const char* Home;
        const char* ExpectedRuntime;
        const char* ExpectedCache;
    };
    const Case cases[] = {
        {"/run/user/1000", "/home/a/.cache2", "/home/a", "/run/user/1000", "/home/a/.cache2"},
        {nullptr, nullptr, "/home/a", "", "/home/a/.cache"},
        // The base-directory rules ignore relative paths.
        {"run/user", "cache", "/home/a", "", "/home/a/.cache"},
        {"", "", "/home/a", "", "/home/a/.cache"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Runtime ? c.Runtime : "(unset)") + " " + (c.Cache ? c.Cache : "(unset)"));
        const Environment environment{{"XDG_RUNTIME_DIR", c.Runtime}, {"XDG_CACHE_HOME", c.Cache}, {"HOME", c.Home}};
        const UserDirectories user = UserDirectories::FromEnvironment();
        EXPECT_EQ(user.Runtime.string(), c.ExpectedRuntime);
        EXPECT_EQ(user.Cache.string(), c.ExpectedCache);
    }
}

TEST(ImagePageDirectory, NowhereToGoIsAnError) {
    const testing::ScratchDirectory dir;
    const fs::path app = dir.Path() / "app";
    fs::create_directories(app);
    ::chmod(app.c_str(), 0777);  // everyone's, so no one's: not used even by root
    EXPECT_EQ(ImagePageDirectory(app, {}).Error, ENOENT);
}

}  // namespace
}  // namespace nimbrel
