#include "HostilePageFixture.h"

#include "Files.h"

namespace nimbrel::testing {

std::set<std::string> FilesUnder(const std::filesystem::path& directory) {
    std::set<std::string> files;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(directory, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        const std::string path = std::filesystem::relative(it->path(), directory).string();
        if (!it->is_directory() && !path.starts_with(".cache/gstreamer-1.0/")) files.insert(path);
    }
    return files;
}

std::vector<GtkWindow*> SaveDialogs() { return Toplevels(GTK_TYPE_FILE_CHOOSER_DIALOG); }

void HostilePageFixture::SetUp() {
    homeBefore = FilesUnder(g_get_home_dir());
    downloadsBefore = FilesUnder(DownloadDirectory());
    WindowTest::SetUp();
}

void HostilePageFixture::TearDown() {
    for (GtkWindow* dialog : SaveDialogs()) Answer(dialog, GTK_RESPONSE_CANCEL);
    EXPECT_TRUE(RunUntil([] { return SaveDialogs().empty(); })) << "a save dialog stays";
    WindowTest::TearDown();
}

std::string HostilePageFixture::OwnPagePart(const char* id) {
    return Evaluate(std::string("document.getElementById('") + id + "')?.textContent");
}

std::string HostilePageFixture::WaitForOwnPage(const std::string& uri, std::chrono::milliseconds timeout) {
    std::string reason;
    RunUntil([&] {
        if (CurrentUri() != uri || webkit_web_view_is_loading(View())) return false;
        reason = OwnPagePart("reason");
        return !reason.empty();
    }, timeout);
    return reason;
}

void HostilePageFixture::ExpectNothingWritten(const std::string& allowed) {
    for (auto [directory, before] : {std::pair{std::filesystem::path(g_get_home_dir()), homeBefore},
                                     std::pair{DownloadDirectory(), downloadsBefore}}) {
        auto now = FilesUnder(directory);
        now.erase(allowed);
        before.erase(allowed);
        EXPECT_EQ(now, before) << "a file appeared in " << directory;
    }
}

}  // namespace nimbrel::testing
