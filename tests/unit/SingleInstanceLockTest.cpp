#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>

#include "SingleInstanceLock.h"
#include "ReadFile.h"
#include "ScratchDirectory.h"
#include "Texts.h"

namespace nimbrel {
namespace {

namespace fs = std::filesystem;

constexpr uid_t Nobody = 65534;

// What may stand at <runtime>/nimbrel/nimbrel.lock when a copy starts. A
// copy gets the lock, and then a second copy finds it taken; or no copy
// gets it and the reason is named. Never two copies.
TEST(SingleInstanceLock, WhatStandsInTheLocksWay) {
    struct Case {
        const char* Name;
        bool NeedsRoot;  // to make something of another user's
        std::function<void(const fs::path& lock, const fs::path& elsewhere)> Plant;
        bool Held;
        std::string_view Reason;  // part of the reason when not held
    };
    const Case cases[] = {
        {"nothing yet", false, nullptr, true, {}},
        {"the lock of an earlier copy", false, [](const fs::path& lock, const fs::path&) { std::ofstream(lock) << ""; },
         true, {}},
        {"a link to a file elsewhere", false,
         [](const fs::path& lock, const fs::path& elsewhere) {
             std::ofstream(elsewhere) << "someone's file";
             fs::create_symlink(elsewhere, lock);
         },
         true, {}},
        {"a link to nowhere", false,
         [](const fs::path& lock, const fs::path& elsewhere) { fs::create_symlink(elsewhere, lock); }, true, {}},
        {"the lock made read-only", false,
         [](const fs::path& lock, const fs::path&) {
             std::ofstream(lock) << "";
             ::chmod(lock.c_str(), 0400);
         },
         true, {}},
        {"the lock made unreadable", false,
         [](const fs::path& lock, const fs::path&) {
             std::ofstream(lock) << "";
             ::chmod(lock.c_str(), 0);
         },
         true, {}},
        {"a named pipe", false, [](const fs::path& lock, const fs::path&) { ::mkfifo(lock.c_str(), 0600); }, true, {}},
        {"a directory", false,
         [](const fs::path& lock, const fs::path&) { fs::create_directories(lock / "something"); }, false,
         texts::LockNotAFile},
        {"another user's file", true,
         [](const fs::path& lock, const fs::path&) {
             std::ofstream(lock) << "";
             ASSERT_EQ(::chown(lock.c_str(), Nobody, Nobody), 0);
         },
         false, texts::LockOfAnotherUser},
        {"another user's link", true,
         [](const fs::path& lock, const fs::path& elsewhere) {
             fs::create_symlink(elsewhere, lock);
             ASSERT_EQ(::lchown(lock.c_str(), Nobody, Nobody), 0);
         },
         false, texts::LockOfAnotherUser},
        {"the private directory is a link", false,
         [](const fs::path& lock, const fs::path& elsewhere) {
             fs::remove_all(lock.parent_path());
             fs::create_directory(elsewhere);
             fs::create_directory_symlink(elsewhere, lock.parent_path());
         },
         false, std::strerror(ENOTDIR)},
        {"the private directory is another user's", true,
         [](const fs::path& lock, const fs::path&) {
             ::chmod(lock.parent_path().c_str(), 0777);
             ASSERT_EQ(::chown(lock.parent_path().c_str(), Nobody, Nobody), 0);
         },
         false, std::strerror(EPERM)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.NeedsRoot && ::geteuid() != 0) continue;
        const testing::ScratchDirectory dir;
        const fs::path runtime = dir.Path() / "runtime";
        const fs::path lock = runtime / "nimbrel" / "nimbrel.lock";
        const fs::path elsewhere = dir.Path() / "elsewhere";
        fs::create_directories(lock.parent_path());
        ::chmod(runtime.c_str(), 0700);
        ::chmod(lock.parent_path().c_str(), 0700);
        if (c.Plant) c.Plant(lock, elsewhere);
        const std::string before = fs::is_regular_file(elsewhere) ? testing::ReadFile(elsewhere) : "";
        const UserDirectories user{runtime, dir.Path() / "cache"};

        const SingleInstanceLock first(user);
        EXPECT_EQ(first.File(), lock);
        const SingleInstanceLock second(user);
        EXPECT_FALSE(first.Held() && second.Held()) << "two copies";
        if (c.Held) {
            EXPECT_TRUE(first.Held()) << first.Reason();
            EXPECT_TRUE(second.HeldByAnotherCopy()) << "the second copy did not find the lock taken: "
                                                    << second.Reason();
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(lock)));
        } else {
            EXPECT_FALSE(first.Held());
            EXPECT_FALSE(first.HeldByAnotherCopy()) << "nothing holds it: this copy must say so, not end quietly";
            EXPECT_NE(first.Reason().find(c.Reason), std::string::npos) << first.Reason();
            EXPECT_NE(first.Problem().find(lock.string()), std::string::npos) << "the message names the file";
            EXPECT_NE(first.Problem().find(texts::NoLock), std::string::npos);
        }
        // What a link pointed at is never written or made.
        if (before.empty()) {
            EXPECT_TRUE(!fs::exists(elsewhere) || fs::is_directory(elsewhere)) << "made through a link";
        } else {
            EXPECT_EQ(testing::ReadFile(elsewhere), before);
        }
        EXPECT_FALSE(fs::exists(elsewhere / "nimbrel.lock")) << "made through a link";
    }
}

// Held by this copy, released at its end: the next copy gets it.
TEST(SingleInstanceLock, GoesWithTheCopyThatHeldIt) {
    const testing::ScratchDirectory dir;
    fs::create_directory(dir.Path() / "runtime");
    const UserDirectories user{dir.Path() / "runtime", {}};
    { const SingleInstanceLock first(user); ASSERT_TRUE(first.Held()); }
    const SingleInstanceLock next(user);
    EXPECT_TRUE(next.Held()) << next.Reason();
}

// Never in the shared temporary directory: without a runtime directory the
// lock is in the private directory under the cache.
TEST(SingleInstanceLock, WithoutARuntimeDirectoryInThePrivateCacheDirectory) {
    const testing::ScratchDirectory dir;
    const UserDirectories user{{}, dir.Path() / "cache"};
    const SingleInstanceLock lock(user);
    EXPECT_TRUE(lock.Held()) << lock.Reason();
    EXPECT_EQ(lock.File(), dir.Path() / "cache" / "nimbrel" / "nimbrel.lock");
    struct stat info {};
    ASSERT_EQ(::stat((dir.Path() / "cache" / "nimbrel").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(SingleInstanceLock, NoPlaceForItAtAllIsSaid) {
    const SingleInstanceLock lock(UserDirectories{});
    EXPECT_FALSE(lock.Held());
    EXPECT_FALSE(lock.HeldByAnotherCopy());
    EXPECT_FALSE(lock.Reason().empty());
}

}  // namespace
}  // namespace nimbrel
