#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "Fakes.h"
#include "ImagePage.h"
#include "ReadFile.h"
#include "ScratchDirectory.h"

namespace nimbrel {
namespace {

using testing::FakeNotifier;
using testing::FakeWebView;
using testing::ReadFile;

int OpenDescriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

TEST(ImagePageText, ExactBytesForARealAddress) {
    EXPECT_EQ(ImagePageText("http://www.goes.noaa.gov/GIFS/ECIR.JPG"),
              "<head>\r\n"
              "<META HTTP-EQUIV=\"Expires\" CONTENT=\"0\">\r\n"
              "<META HTTP-EQUIV=\"Pragma\" CONTENT=\"no-cache\">\r\n"
              "<title>http://www.goes.noaa.gov/GIFS/ECIR.JPG</title>\r\n"
              "</head>\r\n"
              "<body>\r\n"
              "<p align=\"center\"><img border=\"0\" src=\"http://www.goes.noaa.gov/GIFS/ECIR.JPG\"></p>\r\n"
              "</body>\r\n");
}

TEST(ImagePageText, AddressStandsTwiceUnchanged) {
    const std::string addresses[] = {
        "",
        "http://www.intellicast.com/WeatherImages/RadarSummary/usa+bgwv.gif",
        "http://h/a\"b<c&d.gif",
        std::string(300, 'x'),
    };
    for (const auto& address : addresses) {
        SCOPED_TRACE(address);
        const std::string page = ImagePageText(address);
        EXPECT_EQ(page.size(), 186 + 2 * address.size());
        EXPECT_NE(page.find("\r\n<title>" + address + "</title>\r\n"), std::string::npos);
        EXPECT_NE(page.find(" src=\"" + address + "\"></p>\r\n"), std::string::npos);
        EXPECT_TRUE(page.starts_with("<head>\r\n"));
        EXPECT_TRUE(page.ends_with("</body>\r\n"));
    }
}

// What stands in the directory besides the page: a half-written page must
// never be left behind.
std::vector<std::string> Names(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ShowImagePage, WritesThePageThenNavigatesToItsPath) {
    const testing::ScratchDirectory dir;
    ImagePageFile file(dir.Path());
    FakeWebView view;
    FakeNotifier messages;
    ShowImagePage("http://a/1.gif", file, view, messages);
    ShowImagePage("http://b/2.gif", file, view, messages);
    const auto page = dir.Path() / "temp.htm";
    EXPECT_EQ(ReadFile(page), ImagePageText("http://b/2.gif"));  // only the second
    EXPECT_EQ(view.Navigations, (std::vector<std::string>{page.string(), page.string()}));
    EXPECT_TRUE(messages.Messages.empty());
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"temp.htm"});
}

// A link planted at the page's name is replaced; its target, someone else's
// file, is neither written nor removed.
TEST(ShowImagePage, APlantedLinkIsReplacedNeverFollowed) {
    const testing::ScratchDirectory dir;
    const auto victim = dir.Path() / "victim";
    std::ofstream(victim) << "someone else's";
    std::filesystem::create_directory(dir.Path() / "pages");
    const auto page = dir.Path() / "pages" / "temp.htm";
    std::filesystem::create_symlink(victim, page);

    ImagePageFile file(dir.Path() / "pages");
    FakeWebView view;
    FakeNotifier messages;
    ShowImagePage("http://a/1.gif", file, view, messages);
    EXPECT_TRUE(messages.Messages.empty());
    EXPECT_FALSE(std::filesystem::is_symlink(page));
    EXPECT_EQ(ReadFile(page), ImagePageText("http://a/1.gif"));
    EXPECT_EQ(ReadFile(victim), "someone else's");
    file.RemoveWritten();
    EXPECT_FALSE(std::filesystem::exists(page));
    EXPECT_EQ(ReadFile(victim), "someone else's");
}

// As root file modes stop nothing, so each fault is one that root meets too.
TEST(ShowImagePage, FailuresAreShownWithTheSystemsWordsAndTheNextPageWorks) {
    struct Case {
        const char* Name;
        void (*Break)(const std::filesystem::path& page);
        void (*Mend)();
        const char* Description;
    };
    const Case cases[] = {
        {"page is a directory", [](const auto& page) { std::filesystem::create_directory(page); }, nullptr,
         "Is a directory"},
        // Ends the write part-way, after the file was made: as a full disk does.
        {"file size limit reached",
         [](const auto&) {
             std::signal(SIGXFSZ, SIG_IGN);
             const rlimit small{100, RLIM_INFINITY};
             ::setrlimit(RLIMIT_FSIZE, &small);
         },
         [] {
             const rlimit none{RLIM_INFINITY, RLIM_INFINITY};
             ::setrlimit(RLIMIT_FSIZE, &none);
             std::signal(SIGXFSZ, SIG_DFL);
         },
         "File too large"},
        {"folder is missing", [](const auto& page) { std::filesystem::remove_all(page.parent_path()); }, nullptr,
         "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const testing::ScratchDirectory dir;
        const auto page = dir.Path() / "temp.htm";
        ImagePageFile file(dir.Path());
        FakeWebView view;
        FakeNotifier messages;
        c.Break(page);
        const int descriptors = OpenDescriptors();
        ShowImagePage("http://a/1.gif", file, view, messages);
        if (c.Mend) c.Mend();

        EXPECT_EQ(messages.Messages,
                  std::vector<std::string>{std::string("There was an Error writing To the output file: ") +
                                           c.Description});
        EXPECT_TRUE(view.Navigations.empty());
        EXPECT_EQ(OpenDescriptors(), descriptors) << "the page file was left open";
        if (std::filesystem::exists(dir.Path())) {
            const auto names = Names(dir.Path());
            EXPECT_TRUE(names.empty() || names == std::vector<std::string>{"temp.htm"}) << "a half page was left";
        }

        // Mend the fault: the next page is written and shown as if nothing happened.
        std::filesystem::create_directories(dir.Path());
        std::filesystem::remove_all(page);
        messages.Messages.clear();
        ShowImagePage("http://b/2.gif", file, view, messages);
        EXPECT_TRUE(messages.Messages.empty());
        EXPECT_EQ(ReadFile(page), ImagePageText("http://b/2.gif"));
        EXPECT_EQ(view.Navigations, std::vector<std::string>{page.string()});
    }
}

TEST(ShowImagePage, NoDirectoryForThePageIsShownWithTheSystemsWords) {
    ImagePageFile file([](int& error) {
        error = EPERM;
        return std::filesystem::path();
    });
    FakeWebView view;
    FakeNotifier messages;
    ShowImagePage("http://a/1.gif", file, view, messages);
    EXPECT_EQ(messages.Messages, std::vector<std::string>{"There was an Error writing To the output file: "
                                                          "Operation not permitted"});
    EXPECT_TRUE(view.Navigations.empty());
}

TEST(ShowImagePage, RefusedNavigationIsReportedAfterAFullWrite) {
    const testing::ScratchDirectory dir;
    ImagePageFile file(dir.Path());
    FakeWebView view;
    FakeNotifier messages;
    view.RefuseWith = "No network connection is available.";
    ShowImagePage("http://a/1.gif", file, view, messages);
    EXPECT_EQ(ReadFile(dir.Path() / "temp.htm"), ImagePageText("http://a/1.gif"));
    EXPECT_EQ(messages.Messages, std::vector<std::string>{"There was an Error writing To the output file: "
                                                          "No network connection is available."});
}

// Closing removes the page this copy wrote, and nothing that stands in its
// place by other hands.
TEST(ImagePageFile, RemovesOnlyThePageItWrote) {
    struct Case {
        const char* Name;
        bool Write;
        void (*Meanwhile)(const std::filesystem::path& dir);
        bool Remains;
    };
    const Case cases[] = {
        {"its own page", true, nullptr, false},
        {"an earlier copy's page, when this one wrote none", false,
         [](const auto& dir) { std::ofstream(dir / "temp.htm") << "earlier"; }, true},
        {"another page put in its place",
         true,
         [](const auto& dir) {
             std::ofstream(dir / "other") << "another's";
             std::filesystem::rename(dir / "other", dir / "temp.htm");
         },
         true},
        {"a link put in its place",
         true,
         [](const auto& dir) {
             std::filesystem::remove(dir / "temp.htm");
             std::filesystem::create_symlink("/etc/hostname", dir / "temp.htm");
         },
         true},
        {"already gone", true, [](const auto& dir) { std::filesystem::remove(dir / "temp.htm"); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const testing::ScratchDirectory dir;
        ImagePageFile file(dir.Path());
        std::string error;
        if (c.Write) {
            ASSERT_EQ(file.Write("page", error), dir.Path() / "temp.htm") << error;
        }
        if (c.Meanwhile) c.Meanwhile(dir.Path());
        file.RemoveWritten();
        EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(dir.Path() / "temp.htm")), c.Remains);
    }
}

// The private directory may be chosen anew (its runtime directory came and
// went): the page left in the earlier one goes at once.
TEST(ImagePageFile, APageMovedElsewhereLeavesNoneBehind) {
    const testing::ScratchDirectory dir;
    std::filesystem::create_directory(dir.Path() / "one");
    std::filesystem::create_directory(dir.Path() / "two");
    int writes = 0;
    ImagePageFile file([&](int&) { return dir.Path() / (writes++ == 0 ? "one" : "two"); });
    std::string error;
    file.Write("first", error);
    file.Write("second", error);
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "one" / "temp.htm"));
    EXPECT_EQ(ReadFile(dir.Path() / "two" / "temp.htm"), "second");
    file.RemoveWritten();
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "two" / "temp.htm"));
}

}  // namespace
}  // namespace nimbrel
