#include <gtest/gtest.h>

#include <algorithm>

#include "ProductCheck.h"

namespace nimbrel {
namespace {

ProductToCheck Product(const char* name, const char* address) {
    const CatalogueEntry* entry = FindEntry(name);
    return {entry, "Menu", address, entry->Kind == Kind::ImagePage, entry->Kind == Kind::LocalPage};
}

TEST(ProductCheckRules, EachAnswerGetsOneStatusAndItsReason) {
    const std::string png = "\x89PNG\r\n\x1a\nrest";
    const std::string jpeg = "\xff\xd8\xff\xe0";
    struct Case {
        const char* Name;
        const char* Entry;  // ss4 a link, MnuEastCONUS_US_IR an image, MnuCurrentwaterresourcesconditions local
        CheckAnswer Answer;
        CheckStatus Status;
        const char* Why = "";
    };
    const char* asked = "http://a.example/x";
    const Case cases[] = {
        {"a page", "ss4", {.Http = 200, .FinalAddress = asked, .ContentType = "text/html"}, CheckStatus::Ok},
        {"no content at all is an answer", "ss4", {.Http = 204, .FinalAddress = asked}, CheckStatus::Ok},
        {"an image", "MnuEastCONUS_US_IR",
         {.Http = 200, .FinalAddress = asked, .ContentType = "image/jpeg", .FirstBytes = jpeg}, CheckStatus::Ok},
        {"an image sent without a type", "MnuEastCONUS_US_IR",
         {.Http = 200, .FinalAddress = asked, .FirstBytes = png}, CheckStatus::Ok},
        {"an image sent as a page still shows in the image page", "MnuEastCONUS_US_IR",
         {.Http = 200, .FinalAddress = asked, .ContentType = "text/html", .FirstBytes = png}, CheckStatus::Ok},
        {"a format of its own, believed by its type", "MnuEastCONUS_US_IR",
         {.Http = 200, .FinalAddress = asked, .ContentType = "image/jxl", .FirstBytes = "\xff\x0a"}, CheckStatus::Ok},
        {"WebP", "MnuEastCONUS_US_IR",
         {.Http = 200, .FinalAddress = asked, .FirstBytes = std::string("RIFF\x10\0\0\0WEBPVP8 ", 16)}, CheckStatus::Ok},
        {"AVIF", "MnuEastCONUS_US_IR",
         {.Http = 200, .FinalAddress = asked, .FirstBytes = std::string("\0\0\0\x1c" "ftypavif", 12)},
         CheckStatus::Ok},
        {"SVG", "MnuEastCONUS_US_IR",
         {.Http = 200, .FinalAddress = asked, .ContentType = "image/svg+xml", .FirstBytes = "<?xml version"},
         CheckStatus::Ok},
        {"a page under an image's type", "MnuEastCONUS_US_IR",
         {.Http = 200, .FinalAddress = asked, .ContentType = "image/png", .FirstBytes = "\n  <!DOCTYPE html><html>"},
         CheckStatus::NotImage, "type image/png, and the body begins as a page (<)"},
        {"an image's type and nothing in the body", "MnuEastCONUS_US_IR",
         {.Http = 200, .FinalAddress = asked, .ContentType = "image/gif"}, CheckStatus::NotImage,
         "type image/gif and an empty body"},
        {"an image entry answered with a page", "MnuEastCONUS_US_IR",
         {.Http = 200, .FinalAddress = asked, .ContentType = "text/html", .FirstBytes = "<html>"},
         CheckStatus::NotImage},
        {"an image entry moved to a page", "MnuEastCONUS_US_IR",
         {.Http = 200, .FinalAddress = "https://b.example/", .ContentType = "text/html"}, CheckStatus::NotImage},
        {"bytes without a type that are no image", "MnuEastCONUS_US_IR",
         {.Http = 200, .FinalAddress = asked, .FirstBytes = "plain words"}, CheckStatus::NotImage,
         "no type, and the body does not begin as an image"},
        {"a body that stopped before it could tell", "MnuEastCONUS_US_IR",
         {.Http = 200, .FinalAddress = asked, .ContentType = "image/gif", .FirstBytes = "GI", .BodyStalled = true},
         CheckStatus::NoAnswer, "the body stopped after 2 bytes, too few to tell an image"},
        {"a body that stopped once it had told", "MnuEastCONUS_US_IR",
         {.Http = 200, .FinalAddress = asked, .ContentType = "image/gif", .FirstBytes = "GIF89a", .BodyStalled = true},
         CheckStatus::Ok},
        {"a link that answers elsewhere", "ss4", {.Http = 200, .FinalAddress = "https://b.example/x"},
         CheckStatus::Moved},
        {"an image that answers elsewhere", "MnuEastCONUS_US_IR",
         {.Http = 200, .FinalAddress = "https://b.example/x.jpg", .ContentType = "image/jpeg", .FirstBytes = jpeg},
         CheckStatus::Moved},
        {"404", "ss4", {.Http = 404, .FinalAddress = asked}, CheckStatus::Gone, "HTTP 404"},
        {"410 after a redirect", "ss4", {.Http = 410, .FinalAddress = "http://b.example/"}, CheckStatus::Gone},
        {"403", "ss4", {.Http = 403, .FinalAddress = asked}, CheckStatus::Error, "HTTP 403"},
        {"500", "ss4", {.Http = 500, .FinalAddress = asked}, CheckStatus::Error},
        {"a redirect without a Location", "ss4", {.Http = 302, .FinalAddress = asked}, CheckStatus::Error,
         "HTTP 302 without a Location"},
        {"too many redirects", "ss4", {.Failure = CheckFailure::Other, .Why = "more than 10 redirects", .Http = 302},
         CheckStatus::Error, "more than 10 redirects"},
        {"timed out", "ss4", {.Failure = CheckFailure::TimedOut, .Why = "no connection in 15 s"},
         CheckStatus::NoAnswer, "no connection in 15 s"},
        {"refused", "ss4", {.Failure = CheckFailure::Refused}, CheckStatus::Refused, "the connection was refused"},
        {"unknown host", "ss4", {.Failure = CheckFailure::UnknownHost}, CheckStatus::UnknownHost},
        {"no route", "ss4", {.Failure = CheckFailure::NoRoute, .Why = "Network is unreachable"}, CheckStatus::NoRoute,
         "Network is unreachable"},
        {"certificate", "ss4", {.Failure = CheckFailure::Tls}, CheckStatus::Tls},
        {"blocked port", "ss4", {.Failure = CheckFailure::BlockedPort}, CheckStatus::BlockedPort},
        {"not asked in time", "ss4", {.Failure = CheckFailure::NotAsked}, CheckStatus::NotChecked},
        {"local page on disk", "MnuCurrentwaterresourcesconditions", {}, CheckStatus::Ok},
        {"local page gone", "MnuCurrentwaterresourcesconditions", {.Failure = CheckFailure::Missing},
         CheckStatus::Missing, "not on disk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const Verdict verdict = Judge(Product(c.Entry, asked), c.Answer);
        EXPECT_EQ(StatusName(verdict.Status), StatusName(c.Status));
        if (*c.Why) {
            EXPECT_EQ(verdict.Why, c.Why);
        }
        // Every status but ok and moved says why.
        EXPECT_EQ(verdict.Why.empty(), c.Status == CheckStatus::Ok || c.Status == CheckStatus::Moved) << verdict.Why;
    }
}

TEST(ProductCheckOutput, TextFromAServerIsPrintable) {
    struct Case {
        const char* Name;
        std::string Text;
        std::string Printed;
    };
    const std::string replacement = "\xef\xbf\xbd";
    const Case cases[] = {
        {"plain text", "image/gif", "image/gif"},
        {"letters beyond ASCII", "El Ni\xc3\xb1o", "El Ni\xc3\xb1o"},
        {"a terminal escape", "image/\x1b]0;owned\x07gif\x1b[2J", "image/" + replacement + "]0;owned" + replacement +
                                                                       "gif" + replacement + "[2J"},
        {"tabs and line breaks", "a\tb\r\nc", "a b  c"},
        {"a C1 escape", "a\xc2\x9b" "31mb", "a" + replacement + "31mb"},
        {"text turned around", "a\xe2\x80\xaeZ", "a" + replacement + "Z"},
        {"bytes that are no UTF-8", "a\xff\xc3(", "a" + replacement + replacement + "("},
        {"an overlong slash", "\xc0\xaf", replacement + replacement},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Printable(c.Text), c.Printed);
    }
    // Every field of a line and of the table goes through it.
    const CheckResult hostile{Product("MnuEastCONUS_US_IR", "http://a.example/e.jpg"),
                              {.Failure = CheckFailure::Other, .Why = "bad\x1b[31m\tthing",
                               .Http = 200, .FinalAddress = "http://a.example/\x1b[2J",
                               .ContentType = "image/\x1b[5mpng\n"},
                              CheckStatus::Error, "bad\x1b[31m\tthing"};
    for (const std::string& text : {TsvLine(hostile), CheckTable({hostile})}) {
        EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
        EXPECT_NE(text.find("bad\xef\xbf\xbd[31m thing"), std::string::npos) << text;
    }
    const std::string line = TsvLine(hostile);
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 9) << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
}

TEST(ProductCheckOutput, TheProgressLineNamesTheHostsWaitedForWithinItsWidth) {
    struct Case {
        const char* Name;
        std::vector<std::string> Hosts;
        std::size_t Width;
        std::string Line;
    };
    const Case cases[] = {
        {"nothing waited for", {}, 79, "Checked 3 of 141 products"},
        {"two hosts", {"a.example", "b.example:8080"}, 79,
         "Checked 3 of 141 products; waiting for a.example, b.example:8080"},
        {"more than fit", {"first.example", "second.example", "third.example", "fourth.example"}, 72,
         "Checked 3 of 141 products; waiting for first.example and 3 more"},
        {"a narrow terminal", {"a.example"}, 12, "Checked 3 of"},
        {"a host name with an escape", {"a\x1b[2J"}, 79, "Checked 3 of 141 products; waiting for a\xef\xbf\xbd[2J"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ProgressLine(3, 141, c.Hosts, c.Width), c.Line);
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
                           CheckStatus::Gone, "HTTP 404"};
    const CheckResult refused{Product("ss5", "http://a.example/"),
                              {.Failure = CheckFailure::Refused, .Why = "Connection refused", .Milliseconds = 1},
                              CheckStatus::Refused, "Connection refused"};
    // Moved to an address the product settings would not take: said, not dropped.
    const CheckResult movedToBlanks{Product("ss6", "http://a.example/"),
                                    {.Http = 200, .FinalAddress = "https://b.example/a b"}, CheckStatus::Moved};
    EXPECT_EQ(TsvHeader(), "name\tcaption\taddress\tstatus\thttp\tfinal\ttype\tms\twhy\tsource\n");
    EXPECT_EQ(TsvLine(moved), "ss4\tSalellite Services\thttp://a.example/\tmoved\t200\thttps://b.example/new\ttext/html\t12\t\tbuilt-in\n");
    EXPECT_EQ(TsvLine(ok), "ss3\tSatellite Tracking\thttp://a.example/\tok\t200\t\t\t3\t\tbuilt-in\n");
    EXPECT_EQ(TsvLine(refused).substr(TsvLine(refused).find("\trefused")), "\trefused\t\t\t\t1\tConnection refused\tbuilt-in\n");
    EXPECT_EQ(SuggestedSettings({ok, moved, gone}), "[products]\nss4=https://b.example/new\n");
    EXPECT_EQ(SuggestedSettings({ok, gone}), "");
    EXPECT_EQ(SuggestedSettings({movedToBlanks, moved}),
              "[products]\n# ss6 moved to https://b.example/a b, which products.ini does not take: it holds a blank, "
              "a quote, <, >, a backslash, a control or a non-ASCII character\nss4=https://b.example/new\n");
    EXPECT_EQ(CheckExitStatus({ok, moved}), 0);
    EXPECT_EQ(CheckExitStatus({ok, moved, gone}), 1);

    const std::string table = CheckTable({ok, moved, gone});
    EXPECT_NE(table.find("Menu\n"), std::string::npos) << table;
    EXPECT_NE(table.find("-> https://b.example/new"), std::string::npos) << table;
    EXPECT_NE(table.find("1    gone"), std::string::npos) << table;
    EXPECT_NE(table.find("http://a.example/e.jpg (HTTP 404)"), std::string::npos) << table;
}

}  // namespace
}  // namespace nimbrel
