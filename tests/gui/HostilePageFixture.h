#pragma once

// The window as WindowTest starts it, for pages the program does not
// control, served on loopback one misbehaviour per path: what the person
// sees, and what is on disk afterwards. The page guards' suites
// (FailurePagesTest, HungPagesTest, DownloadsTest, NewWindowsTest) extend it.

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "WindowFixture.h"

namespace nimbrel::testing {

// Every file below `directory`, by its path there. GStreamer's registry of
// media plugins, shared by every program that uses it, is not ours: the
// engine builds it the first time it asks whether it can play a type.
std::set<std::string> FilesUnder(const std::filesystem::path& directory);

// The save dialogs now on screen.
std::vector<GtkWindow*> SaveDialogs();

class HostilePageFixture : public WindowTest {
protected:
    // What is in the home and the download directories is noted before the window starts.
    void SetUp() override;
    // Save dialogs still open are cancelled, as a person would.
    void TearDown() override;

    // A part of our own page (by its element's id), as text.
    std::string OwnPagePart(const char* id);
    // Waits for our own page about `uri`, and gives its reason.
    std::string WaitForOwnPage(const std::string& uri, std::chrono::milliseconds timeout = 15s);
    // Nothing new in the home or the download directory, but `allowed`.
    void ExpectNothingWritten(const std::string& allowed = {});

    std::set<std::string> homeBefore, downloadsBefore;
};

}  // namespace nimbrel::testing
