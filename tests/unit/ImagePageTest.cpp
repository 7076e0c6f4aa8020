#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "Fakes.h"
#include "ImagePage.h"
#include "TempDirectory.h"

namespace nimbrel {
namespace {

using testing::FakeNotifier;
using testing::FakeWebView;

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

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

TEST(ShowImagePage, WritesThePageThenNavigatesToItsPath) {
    const testing::TempDirectory dir;
    FakeWebView view;
    FakeNotifier messages;
    ShowImagePage("http://a/1.gif", dir.Path(), view, messages);
    ShowImagePage("http://b/2.gif", dir.Path(), view, messages);
    const auto page = dir.Path() / "temp.htm";
    EXPECT_EQ(ReadFile(page), ImagePageText("http://b/2.gif"));  // only the second
    EXPECT_EQ(view.Navigations, (std::vector<std::string>{page.string(), page.string()}));
    EXPECT_TRUE(messages.Messages.empty());
}

// As root file modes stop nothing, so each fault is one that root meets too.
TEST(ShowImagePage, FailuresAreShownWithTheSystemsWordsAndTheNextPageWorks) {
    struct Case {
        const char* Name;
        void (*Break)(const std::filesystem::path& page);
        const char* Description;
        bool Navigated;
    };
    const Case cases[] = {
        {"page is a directory", [](const auto& page) { std::filesystem::create_directory(page); },
         "Is a directory", false},
        {"disk is full", [](const auto& page) { std::filesystem::create_symlink("/dev/full", page); },
         "No space left on device", false},
        {"folder is missing", [](const auto& page) { std::filesystem::remove_all(page.parent_path()); },
         "No such file or directory", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const testing::TempDirectory dir;
        const auto page = dir.Path() / "temp.htm";
        FakeWebView view;
        FakeNotifier messages;
        c.Break(page);
        const int descriptors = OpenDescriptors();
        ShowImagePage("http://a/1.gif", dir.Path(), view, messages);

        EXPECT_EQ(messages.Messages,
                  std::vector<std::string>{std::string("There was an Error writing To the output file: ") +
                                           c.Description});
        EXPECT_TRUE(view.Navigations.empty());
        EXPECT_EQ(OpenDescriptors(), descriptors) << "the page file was left open";

        // Mend the fault: the next page is written and shown as if nothing happened.
        std::filesystem::create_directories(dir.Path());
        std::filesystem::remove_all(page);
        messages.Messages.clear();
        ShowImagePage("http://b/2.gif", dir.Path(), view, messages);
        EXPECT_TRUE(messages.Messages.empty());
        EXPECT_EQ(ReadFile(page), ImagePageText("http://b/2.gif"));
        EXPECT_EQ(view.Navigations, std::vector<std::string>{page.string()});
    }
}

TEST(ShowImagePage, RefusedNavigationIsReportedAfterAFullWrite) {
    const testing::TempDirectory dir;
    FakeWebView view;
    FakeNotifier messages;
    view.RefuseWith = "No network connection is available.";
    ShowImagePage("http://a/1.gif", dir.Path(), view, messages);
    EXPECT_EQ(ReadFile(dir.Path() / "temp.htm"), ImagePageText("http://a/1.gif"));
    EXPECT_EQ(messages.Messages, std::vector<std::string>{"There was an Error writing To the output file: "
                                                          "No network connection is available."});
}

}  // namespace
}  // namespace nimbrel
