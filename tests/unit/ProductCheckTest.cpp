#include <gtest/gtest.h>

#include <algorithm>

#include "ProductCheck.h"

namespace nimbrel {
namespace {

ProductToCheck Product(const char* name, const char* address) {
    const CatalogueEntry* entry = FindEntry(name);
    return {entry, "Menu", address, entry->Kind == Kind::ImagePage, entry->Kind == Kind::LocalPage};
}

TEST(ProductCheckRules, EachAnswerGetsOneStatus) {
    const std::string png = "\x89PNG\r\n\x1a\nrest";
    struct Case {
        const char* Name;
        const char* Entry;  // ss4 a link, MnuEastCONUS_US_IR an image, MnuCurrentwaterresourcesconditions local
        CheckAnswer Answer;
        CheckStatus Status;
    };
    const char* asked = "http://a.example/x";
    const Case cases[] = {
        {"a page", "ss4", {.Http = 200, .FinalAddress = asked, .ContentType = "text/html"}, CheckStatus::Ok},
        {"no content at all is an answer", "ss4", {.Http = 204, .FinalAddress = asked}, CheckStatus::Ok},
        {"an image", "MnuEastCONUS_US_IR", {.Http = 200, .FinalAddress = asked, .ContentType = "image/jpeg"},
         CheckStatus::Ok},
        {"an image sent without a type", "MnuEastCONUS_US_IR",
         {.Http = 200, .FinalAddress = asked, .FirstBytes = png}, CheckStatus::Ok},
        {"an image entry answered with a page", "MnuEastCONUS_US_IR",
         {.Http = 200, .FinalAddress = asked, .ContentType = "text/html", .FirstBytes = png}, CheckStatus::NotImage},
        {"an image entry moved to a page", "MnuEastCONUS_US_IR",
         {.Http = 200, .FinalAddress = "https://b.example/", .ContentType = "text/html"}, CheckStatus::NotImage},
        {"a link that answers elsewhere", "ss4", {.Http = 200, .FinalAddress = "https://b.example/x"},
         CheckStatus::Moved},
        {"an image that answers elsewhere", "MnuEastCONUS_US_IR",
         {.Http = 200, .FinalAddress = "https://b.example/x.jpg", .ContentType = "image/jpeg"}, CheckStatus::Moved},
        {"404", "ss4", {.Http = 404, .FinalAddress = asked}, CheckStatus::Gone},
        {"410 after a redirect", "ss4", {.Http = 410, .FinalAddress = "http://b.example/"}, CheckStatus::Gone},
        {"403", "ss4", {.Http = 403, .FinalAddress = asked}, CheckStatus::Error},
        {"500", "ss4", {.Http = 500, .FinalAddress = asked}, CheckStatus::Error},
        {"a redirect without a Location", "ss4", {.Http = 302, .FinalAddress = asked}, CheckStatus::Error},
        {"too many redirects", "ss4", {.Failure = CheckFailure::Other, .Http = 302}, CheckStatus::Error},
        {"timed out", "ss4", {.Failure = CheckFailure::TimedOut}, CheckStatus::NoAnswer},
        {"refused", "ss4", {.Failure = CheckFailure::Refused}, CheckStatus::Refused},
        {"unknown host", "ss4", {.Failure = CheckFailure::UnknownHost}, CheckStatus::UnknownHost},
        {"certificate", "ss4", {.Failure = CheckFailure::Tls}, CheckStatus::Tls},
        {"blocked port", "ss4", {.Failure = CheckFailure::BlockedPort}, CheckStatus::BlockedPort},
        {"local page on disk", "MnuCurrentwaterresourcesconditions", {}, CheckStatus::Ok},
        {"local page gone", "MnuCurrentwaterresourcesconditions", {.Failure = CheckFailure::Missing},
         CheckStatus::Missing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(StatusName(StatusOf(Product(c.Entry, asked), c.Answer)), StatusName(c.Status));
    }
}

TEST(ProductCheckRules, EveryEntryIsAskedForAsAChoiceWouldAskForIt) {
    EndpointTable endpoints;
    endpoints.Override(Endpoint::Goes, "127.0.0.1:8001");
    ProductTable products;
    products.Override("MnuWestCONUS_US_IR", "https://new.example/west.jpg");
    const auto list = ProductsToCheck(endpoints, products, "/app");
    EXPECT_EQ(list.size(), 141u);  // the hidden entry too
    const auto find = [&list](std::string_view name) {
        return *std::find_if(list.begin(), list.end(), [&](const ProductToCheck& p) { return p.Entry->Name == name; });
    };
    EXPECT_EQ(find("MnuEastCONUS_US_IR").Address, "http://127.0.0.1:8001/GIFS/ECIR.JPG");
    EXPECT_TRUE(find("MnuEastCONUS_US_IR").Image);
    EXPECT_EQ(find("MnuWestCONUS_US_IR").Address, "https://new.example/west.jpg");
    EXPECT_EQ(find("MnuCategoricalConvectiveOutlook").Menu, "Graphical");
    EXPECT_TRUE(find("w3").Address.starts_with("http://"));  // as the view opens it
    EXPECT_TRUE(find("MnuCurrentwaterresourcesconditions").Local);
    EXPECT_EQ(find("MnuCurrentwaterresourcesconditions").Address, "/app/WaterWatch.htm");
}

// Each entry says which layer of the catalogue its address comes from, in
// the table and in the TSV's last column.
TEST(ProductCheckRules, EachEntryNamesTheLayerItsAddressComesFrom) {
    EndpointTable endpoints;
    endpoints.Override(Endpoint::StarImages, "cdn.star.nesdis.noaa.gov", true, SettingSource::Update);
    endpoints.Override(Endpoint::Nws, "www.nws.noaa.gov", true, SettingSource::Update);
    endpoints.Override(Endpoint::Ssec, "127.0.0.1:8001");
    ProductTable products;
    products.Update("MnuEastCONUS_US_IR", Endpoint::StarImages, "/GOES19/ABI/CONUS/13/1250x750.jpg");
    products.Override("MnuWestCONUS_US_IR", "https://new.example/west.jpg");
    const auto list = ProductsToCheck(endpoints, products, "/app");
    struct Case {
        const char* Entry;
        const char* Source;
    };
    const Case cases[] = {
        {"MnuEastCONUS_US_IR", "update"},    // moved by the update
        {"n1", "update"},                    // on https by the update
        {"MnuWestCONUS_US_IR", "products.ini"},
        {"vol1", "endpoints.ini"},
        {"ss4", "built-in"},
        {"MnuCurrentwaterresourcesconditions", "built-in"},  // a local page
    };
    for (const Case& c : cases) {
        const auto product = std::find_if(list.begin(), list.end(), [&](const ProductToCheck& p) { return p.Entry->Name == c.Entry; });
        ASSERT_NE(product, list.end()) << c.Entry;
        const CheckResult result{*product, {.Http = 200}, CheckStatus::Ok};
        const std::string line = TsvLine(result);
        EXPECT_TRUE(line.ends_with(std::string("\t") + c.Source + "\n")) << line;
        const std::string table = CheckTable({result});
        EXPECT_NE(table.find(std::string("  ") + c.Source + " "), std::string::npos) << table;
    }
}

TEST(ProductCheckOutput, TsvLinesTheSuggestedSettingsAndTheExitStatus) {
    const CheckResult moved{Product("ss4", "http://a.example/"),
                            {.Http = 200, .FinalAddress = "https://b.example/new", .ContentType = "text/html",
                             .Milliseconds = 12},
                            CheckStatus::Moved};
    const CheckResult ok{Product("ss3", "http://a.example/"),
                         {.Http = 200, .FinalAddress = "http://a.example/", .Milliseconds = 3},
                         CheckStatus::Ok};
    const CheckResult gone{Product("MnuEastCONUS_US_IR", "http://a.example/e.jpg"),
                           {.Http = 404, .FinalAddress = "http://a.example/e.jpg", .ContentType = "text/html"},
                           CheckStatus::Gone};
    EXPECT_EQ(TsvHeader(), "name\tcaption\taddress\tstatus\thttp\tfinal\ttype\tms\tsource\n");
    EXPECT_EQ(TsvLine(moved),
              "ss4\tSalellite Services\thttp://a.example/\tmoved\t200\thttps://b.example/new\ttext/html\t12\tbuilt-in\n");
    EXPECT_EQ(TsvLine(ok), "ss3\tSatellite Tracking\thttp://a.example/\tok\t200\t\t\t3\tbuilt-in\n");
    EXPECT_EQ(SuggestedSettings({ok, moved, gone}), "[products]\nss4=https://b.example/new\n");
    EXPECT_EQ(SuggestedSettings({ok, gone}), "");
    EXPECT_EQ(CheckExitStatus({ok, moved}), 0);
    EXPECT_EQ(CheckExitStatus({ok, moved, gone}), 1);

    const std::string table = CheckTable({ok, moved, gone});
    EXPECT_NE(table.find("Menu\n"), std::string::npos) << table;
    EXPECT_NE(table.find("-> https://b.example/new"), std::string::npos) << table;
    EXPECT_NE(table.find("1    gone"), std::string::npos) << table;
}

}  // namespace
}  // namespace nimbrel
