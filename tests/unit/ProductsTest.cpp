#include <gtest/gtest.h>

#include <fstream>

#include "Catalogue.h"
#include "Dispatch.h"
#include "Fakes.h"
#include "Products.h"
#include "ReadFile.h"
#include "ScratchDirectory.h"

namespace nimbrel {
namespace {

TEST(ProductAddress, OnlyAbsoluteWebAddressesThatStayWhatTheySay) {
    struct Case {
        const char* Address;
        bool Accepted;
    };
    const Case cases[] = {
        {"http://www.goes.noaa.gov/GIFS/ECIR.JPG", true},
        {"https://cdn.star.nesdis.noaa.gov/GOES16/ABI/CONUS/GEOCOLOR/latest.jpg", true},
        {"HTTPS://example.org", true},
        {"http://127.0.0.1:8080/a?b=c&d=e#f", true},
        {"http://mirror.example/usa+bgwv.gif", true},
        {"ftp://example.org/a.gif", false},
        {"www.example.org/a.gif", false},  // no scheme: not the address the view would take it for
        {"http://", false},
        {"http:///path", false},
        {"http://user@evil.example/", false},
        {"http://example.org:99999/", false},
        {"http://example.org/a b", false},
        {"http://example.org/\"onload=\"x", false},  // would leave the image page's attribute
        {"http://example.org/<script>", false},
        {"http://example.org/a\\b", false},
        {"http://example.org/\xc3\xa9", false},  // not encoded
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsProductAddress(c.Address), c.Accepted) << c.Address;
    EXPECT_FALSE(IsProductAddress("http://example.org/" + std::string(3000, 'a')));
}

TEST(ProductSettings, BadLinesAreReportedAndTheEntryKeepsItsAddress) {
    struct Case {
        const char* Name;
        const char* Text;
        int Line;
        const char* Reason;
    };
    const Case cases[] = {
        {"unknown entry", "[products]\nMnuNothing=http://a.example/\n", 2, "unknown entry \"MnuNothing\""},
        {"a submenu is no entry", "[products]\nMnuInfared=http://a.example/\n", 2, "unknown entry \"MnuInfared\""},
        {"local page", "[products]\nMnuCurrentwaterresourcesconditions=http://a.example/\n", 2,
         "opens a page kept beside the program"},
        {"not a web address", "[products]\nss4=www.example.org/\n", 2, "\"www.example.org/\" is not a web address for ss4"},
        {"empty address", "[products]\nss4=\n", 2, "\"\" is not a web address for ss4"},
        {"no equals sign", "[products]\nss4 http://a.example/\n", 2, "not a EntryName=address line"},
        {"before the group", "ss4=http://a.example/\n[products]\n", 1, "stands before the [products] group"},
        {"endpoints group", "[endpoints]\nss4=http://a.example/\n", 1, "unknown group [endpoints]; only [products] is read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ProductTable table;
        const auto problems = ApplyProductSettings(c.Text, table);
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems[0].Line, c.Line);
        EXPECT_NE(problems[0].Reason.find(c.Reason), std::string::npos) << problems[0].Reason;
        EXPECT_EQ(table.Address("ss4"), nullptr);
    }
}

// The mark several editors write first is read past here as in every settings file.
TEST(ProductSettings, AUtf8MarkAtTheStartIsNoProblem) {
    ProductTable table;
    const auto problems = ApplyProductSettings("\xef\xbb\xbf[products]\nss4=https://a.example/ir.jpg\n", table);
    EXPECT_TRUE(problems.empty());
    ASSERT_NE(table.Address("ss4"), nullptr);
    EXPECT_EQ(*table.Address("ss4"), "https://a.example/ir.jpg");
}

TEST(ProductSettings, TheMessageNamesTheFileTheLinesAndWhatEachEntryEndsUpWith) {
    ProductTable table;
    const auto problems = ApplyProductSettings(
        "# moved products\n[products]\nss4=not an address\nss4=https://new.example/ss4\nss3=bad\n", table);
    ASSERT_NE(table.Address("ss4"), nullptr);
    EXPECT_EQ(*table.Address("ss4"), "https://new.example/ss4");
    const std::string message = LoadProductSettings("/nowhere/products.ini", table);  // a missing file says nothing
    EXPECT_EQ(message, "");
    testing::ScratchDirectory dir;
    const auto file = dir.Path() / "products.ini";
    std::ofstream(file) << "[products]\nss4=not an address\nss4=https://new.example/ss4\nss3=bad\n";
    ProductTable read;
    EXPECT_EQ(LoadProductSettings(file.string(), read),
              "Some product settings in " + file.string() + " were not used:\n"
              "\nline 2: \"not an address\" is not a web address for ss4 (http:// or https://, a host name, then a "
              "path without blanks, quotes, < or >)"
              "\nline 4: \"bad\" is not a web address for ss3 (http:// or https://, a host name, then a path without "
              "blanks, quotes, < or >)"
              "\n\nss3 keeps its built-in address."
              "\nss4 uses the address set on line 3.");
    std::filesystem::create_directory(dir.Path() / "folder.ini");
    EXPECT_EQ(LoadProductSettings((dir.Path() / "folder.ini").string(), read),
              "The product settings file " + (dir.Path() / "folder.ini").string() +
                  " is a folder, not a regular file; the built-in addresses are used.");
}

// What a menu choice opens, with endpoint and product settings together.
TEST(ProductSettings, AProductSettingWinsForItsEntryAndKeepsItsKind) {
    EndpointTable endpoints;
    endpoints.Override(Endpoint::Goes, "127.0.0.1:8001");
    ProductTable products;
    ASSERT_TRUE(ApplyProductSettings("[products]\nMnuEastCONUS_US_IR=http://127.0.0.1:8002/east.jpg\n"
                                     "w3=https://warnings.example/\n",
                                     products)
                    .empty());
    struct Case {
        const char* Entry;
        const char* Address;
    };
    const Case cases[] = {
        {"MnuEastCONUS_US_IR", "http://127.0.0.1:8002/east.jpg"},  // re-pointed, over its endpoint
        {"MnuWestCONUS_US_IR", "http://127.0.0.1:8001/GIFS/WCIR.JPG"},  // its endpoint's setting
        {"w3", "https://warnings.example/"},  // the entry without a scheme gets a whole address
    };
    for (const auto& c : cases) EXPECT_EQ(AddressOf(*FindEntry(c.Entry), endpoints, "/", products), c.Address);

    // The image entry still gets its page around the new address.
    testing::ScratchDirectory dir;
    ImagePageFile page(dir.Path());
    testing::FakeWebView view;
    testing::FakeNotifier messages;
    ChooseEntry(*FindEntry("MnuEastCONUS_US_IR"), {endpoints, dir.Path(), page, view, messages, products});
    ASSERT_EQ(view.Navigations.size(), 1u);
    EXPECT_EQ(view.Navigations[0], (dir.Path() / "temp.htm").string());
    EXPECT_EQ(testing::ReadFile(dir.Path() / "temp.htm"), ImagePageText("http://127.0.0.1:8002/east.jpg"));
}

}  // namespace
}  // namespace nimbrel
