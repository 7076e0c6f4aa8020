// Product settings: an entry re-pointed in products.ini opens its new
// address from the menu, and its bad lines are in the one start-up message.

#include <gtest/gtest.h>

#include <fstream>

#include "LoopbackServer.h"
#include "WindowFixture.h"

namespace nimbrel::testing {
namespace {

class ProductSettingsTest : public WindowTest {
protected:
    void SetUp() override {
        productSettingsFile = scratch.Path() / "config" / "nimbrel" / "products.ini";
        std::filesystem::create_directories(productSettingsFile.parent_path());
        std::ofstream(productSettingsFile) << "[products]\n"
                                           << "ss4=" << moved.Uri("/moved/services") << "\n"
                                           << "MnuEastCONUS_US_IR=" << moved.Uri("/new/east.gif") << "\n";
        StartWindow();
    }
    LoopbackServer moved{"127.0.0.2"};
};

TEST_F(ProductSettingsTest, AReportedLinkOpensItsNewAddress) {
    Choose("ss4");
    ASSERT_TRUE(moved.WaitForRequest("/moved/services"));
    EXPECT_TRUE(WaitForPage(moved.Uri("/moved/services")));
    EXPECT_EQ(server.Count("/"), 1) << "only the start page from the endpoint's host";
}

TEST_F(ProductSettingsTest, AnImageEntryGetsItsPageAroundTheNewAddress) {
    Choose("MnuEastCONUS_US_IR");
    ASSERT_TRUE(moved.WaitForRequest("/new/east.gif"));
    EXPECT_TRUE(WaitForPage(FileUri(appDirectory / "temp.htm")));
    EXPECT_EQ(ReadFile(appDirectory / "temp.htm"), ImagePageText(moved.Uri("/new/east.gif")));
    EXPECT_EQ(server.Count("/GIFS/ECIR.JPG"), 0);
}

class BadProductSettingsTest : public WindowTest {
protected:
    void SetUp() override {
        productSettingsFile = scratch.Path() / "config" / "nimbrel" / "products.ini";
        std::filesystem::create_directories(productSettingsFile.parent_path());
        std::ofstream(productSettingsFile) << "[products]\nss4=www.example.org/\nMnuNothing=http://x.example/\n";
        StartWindow("Nws=a b\n");
    }
};

// Both files' problems, each with its file, line and reason, in one box.
TEST_F(BadProductSettingsTest, BothFilesAreOneSettingsProblemsMessage) {
    ASSERT_TRUE(RunUntil([] { return !OpenMessages().empty(); }));
    const auto messages = OpenMessages();
    ASSERT_EQ(messages.size(), 1u);
    const std::string& text = messages[0];
    EXPECT_NE(text.find("Some endpoint settings in " + settingsFile.string()), std::string::npos) << text;
    EXPECT_NE(text.find("\"a b\" is not a host name for Nws"), std::string::npos) << text;
    EXPECT_NE(text.find("Some product settings in " + productSettingsFile.string()), std::string::npos) << text;
    EXPECT_NE(text.find("line 2: \"www.example.org/\" is not a web address for ss4"), std::string::npos) << text;
    EXPECT_NE(text.find("line 3: unknown entry \"MnuNothing\""), std::string::npos) << text;
    EXPECT_NE(text.find("ss4 keeps its built-in address."), std::string::npos) << text;
    CloseMessages();
    Choose("ss4");  // its address from the endpoint settings
    EXPECT_TRUE(WaitForPage(WebAddress("/")));
}

}  // namespace
}  // namespace nimbrel::testing
