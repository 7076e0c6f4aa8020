#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>

#include "LastViewStore.h"
#include "ScratchDirectory.h"

namespace nimbrel {
namespace {

namespace fs = std::filesystem;

TEST(LastViewStore, KeepsAPrivatePictureAndItsTime) {
    testing::ScratchDirectory dir;
    const LastViewStore store(dir.Path() / "cache" / "nimbrel" / "last");
    EXPECT_FALSE(store.Find("ss4"));
    ASSERT_EQ(store.Keep("MnuElNiñoLaNiña", "picture", 1700000000), "");
    const auto view = store.Find("MnuElNiñoLaNiña");
    ASSERT_TRUE(view);
    EXPECT_EQ(view->Png, "picture");
    EXPECT_EQ(view->TakenAt, 1700000000);
    EXPECT_TRUE(store.ShownAgain("MnuElNiñoLaNiña", 1700000600));
    EXPECT_EQ(store.Find("MnuElNiñoLaNiña")->TakenAt, 1700000600);
    EXPECT_FALSE(store.ShownAgain("ss4", 1700000600));

    EXPECT_EQ(LastViewStore::FileName("MnuElNiñoLaNiña"), "MnuElNi%C3%B1oLaNi%C3%B1a.png");
    EXPECT_EQ(LastViewStore::FileName("../x"), "%2E%2E%2Fx.png");
    struct stat info {};
    ASSERT_EQ(::stat(store.Directory().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    for (const auto& file : fs::directory_iterator(store.Directory()))
        EXPECT_FALSE(file.path().filename().string().starts_with(".")) << "a fresh file was left: " << file.path();
}

// The newest picture may be held in memory only: every copy of the store
// finds it before the disk's, its time only moves on, and it is written when
// asked or when another entry's picture is held.
TEST(LastViewStore, HoldsTheNewestPictureInMemoryUntilItIsWritten) {
    testing::ScratchDirectory dir;
    const LastViewStore store(dir.Path() / "last");
    const LastViewStore copy = store;
    const auto onDisk = [&](const char* entry) { return LastViewStore(store.Directory()).Find(entry); };
    ASSERT_EQ(store.Keep("ss4", "older", 1000), "");
    store.Hold("ss4", "newer", 1300);
    ASSERT_TRUE(copy.Find("ss4"));
    EXPECT_EQ(copy.Find("ss4")->Png, "newer");
    EXPECT_EQ(onDisk("ss4")->Png, "older");
    EXPECT_TRUE(copy.ShownAgain("ss4", 1500));
    EXPECT_TRUE(copy.ShownAgain("ss4", 1400));
    EXPECT_EQ(store.Find("ss4")->TakenAt, 1500);
    EXPECT_EQ(onDisk("ss4")->TakenAt, 1000);

    store.Hold("ss3", "other", 1600);
    ASSERT_TRUE(onDisk("ss4"));
    EXPECT_EQ(onDisk("ss4")->Png, "newer");
    EXPECT_EQ(onDisk("ss4")->TakenAt, 1500);
    EXPECT_FALSE(onDisk("ss3"));
    EXPECT_EQ(store.WriteHeld(), "");
    ASSERT_TRUE(onDisk("ss3"));
    EXPECT_EQ(onDisk("ss3")->Png, "other");

    // What is written replaces what was held of the entry, never with an older time.
    store.Hold("ss3", "held", 1700);
    ASSERT_EQ(store.Keep("ss3", "written", 1650), "");
    EXPECT_EQ(copy.Find("ss3")->Png, "written");
    EXPECT_EQ(copy.Find("ss3")->TakenAt, 1700);
    EXPECT_EQ(store.WriteHeld(), "");
    EXPECT_EQ(onDisk("ss3")->Png, "written");
}

TEST(LastViewStore, KeepsTheMostRecentlyShownWithinTheCountAndTheSize) {
    testing::ScratchDirectory dir;
    const LastViewStore byCount(dir.Path() / "count", 3, 1000);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(byCount.Keep("e" + std::to_string(i), "0123456789", 1000 + i), "");
    EXPECT_TRUE(byCount.ShownAgain("e0", 2000));  // shown again: now the most recent
    for (int i = 3; i < 5; ++i) ASSERT_EQ(byCount.Keep("e" + std::to_string(i), "0123456789", 1000 + i), "");
    for (const char* kept : {"e0", "e3", "e4"}) EXPECT_TRUE(byCount.Find(kept)) << kept;
    for (const char* removed : {"e1", "e2"}) EXPECT_FALSE(byCount.Find(removed)) << removed;

    // A fresh file left by a copy that ended while writing goes once it is old.
    const fs::path leftOver = byCount.Directory() / ".e9.png.1.0", recent = byCount.Directory() / ".e8.png.1.0";
    std::ofstream(leftOver) << "half a picture";
    std::ofstream(recent) << "being written";
    fs::last_write_time(leftOver, fs::file_time_type::clock::now() - std::chrono::hours(2));
    ASSERT_EQ(byCount.Keep("e6", "0123456789", 1006), "");
    EXPECT_FALSE(fs::exists(leftOver));
    EXPECT_TRUE(fs::exists(recent));

    const LastViewStore bySize(dir.Path() / "size", 40, 25);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(bySize.Keep("e" + std::to_string(i), "0123456789", 1000 + i), "");
    EXPECT_FALSE(bySize.Find("e0"));
    EXPECT_FALSE(bySize.Find("e1"));
    EXPECT_TRUE(bySize.Find("e2"));
    EXPECT_TRUE(bySize.Find("e3"));
}

TEST(LastViewStore, APlantedLinkIsNeverFollowed) {
    testing::ScratchDirectory dir;
    const fs::path victim = dir.Path() / "victim";
    std::ofstream(victim) << "keep me";
    const LastViewStore store(dir.Path() / "last");
    ASSERT_EQ(store.Keep("other", "x", 1000), "");

    // A link at the picture's name: not read, and replaced when written.
    fs::create_symlink(victim, store.Directory() / LastViewStore::FileName("ss4"));
    EXPECT_FALSE(store.Find("ss4"));
    EXPECT_FALSE(store.ShownAgain("ss4", 2000));
    ASSERT_EQ(store.Keep("ss4", "picture", 3000), "");
    EXPECT_FALSE(fs::is_symlink(store.Directory() / LastViewStore::FileName("ss4")));
    std::ifstream in(victim);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "keep me");

    // The directory itself as a link: refused, and nothing written there.
    const fs::path elsewhere = dir.Path() / "elsewhere";
    fs::create_directory(elsewhere);
    fs::create_symlink(elsewhere, dir.Path() / "linked");
    const LastViewStore linked(dir.Path() / "linked");
    EXPECT_NE(linked.Keep("ss4", "picture", 1000), "");
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_FALSE(linked.Find("ss4"));
}

TEST(LastViewStore, ACacheThatCannotBeWrittenSaysWhy) {
    testing::ScratchDirectory dir;
    std::ofstream(dir.Path() / "file") << "not a folder";
    const LastViewStore store(dir.Path() / "file" / "nimbrel" / "last");
    EXPECT_NE(store.Keep("ss4", "picture", 1000), "");
    EXPECT_FALSE(store.Find("ss4"));
}

}  // namespace
}  // namespace nimbrel
