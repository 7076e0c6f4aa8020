// `nimbrel --check-products` as a person runs it: the real program, every
// catalogue entry pointed by the endpoint and product settings at stand-ins
// on loopback, one for each status.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "Endpoints.h"
#include "LoopbackServer.h"
#include "Program.h"
#include "ReadFile.h"

namespace nimbrel::testing {
namespace {

struct CheckRun {
    std::optional<int> Status;
    std::string Out;
    std::string Err;
};

// One column of the TSV by entry name, and the header as it came.
struct Tsv {
    std::string Header;
    std::map<std::string, std::vector<std::string>> Rows;
};

Tsv ParseTsv(const std::string& text) {
    Tsv tsv;
    std::istringstream lines(text);
    std::getline(lines, tsv.Header);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
        if (line.ends_with('\t')) fields.emplace_back();
        tsv.Rows[fields.empty() ? "" : fields[0]] = fields;
    }
    return tsv;
}

class ProductCheckTest : public ::testing::Test {
protected:
    CheckRun Check(const std::string& arguments) {
        const auto out = installation.RuntimeDirectory() / "out";
        const auto err = installation.RuntimeDirectory() / "err";
        // The servers answer from this process: its main loop runs while the check does.
        const pid_t pid = installation.Launch(
            {"sh", "-c", "exec \"$0\" " + arguments + " >'" + out.string() + "' 2>'" + err.string() + "'"});
        const auto status = WaitForExit(pid, 120s);
        if (!status) Stop(pid);
        return {status, ReadFile(out), ReadFile(err)};
    }

    void WriteProducts(const std::string& lines) {
        std::ofstream(installation.SettingsFile().parent_path() / "products.ini") << "[products]\n" << lines;
    }

    LoopbackServer server;
    LoopbackServer elsewhere{"127.0.0.2"};  // another host
    Installation installation{server};
};

TEST_F(ProductCheckTest, EachStandInGetsItsStatusAndTheMovedOneItsLine) {
    server.On("/page", LoopbackServer::Page("<title>Page</title>"));
    server.On("/old", LoopbackServer::Redirect(elsewhere.Uri("/new")));
    server.On("/404", LoopbackServer::Page("", 404));
    server.On("/410", LoopbackServer::Page("", 410));
    server.On("/500", LoopbackServer::Page("", 500));
    server.On("/silent", LoopbackServer::Silence());
    server.On("/not-an-image.gif", LoopbackServer::Page("<title>Not found, but 200</title>"));
    struct Case {
        const char* Entry;
        std::string Address;  // "" for the entry's own through the endpoint settings
        const char* Status;
        const char* Http;
    };
    const Case cases[] = {
        {"ss4", server.Uri("/page"), "ok", "200"},
        {"MnuEastCONUS_US_IR", "", "ok", "200"},  // an image, through the endpoints
        {"ss3", server.Uri("/old"), "moved", "200"},
        {"ss1", server.Uri("/404"), "gone", "404"},
        {"ss5", server.Uri("/410"), "gone", "410"},
        {"ss6", server.Uri("/500"), "error", "500"},
        {"ss2", server.Uri("/silent"), "no-answer", ""},
        {"ss7", LoopbackServer::RefusingUri(), "refused", ""},
        {"ss8", "http://products.nimbrel.invalid/", "unknown-host", ""},
        {"ss9", server.SecureUri("/page"), "tls", ""},
        {"MnuWestCONUS_US_IR", server.Uri("/not-an-image.gif"), "not-image", "200"},
        {"MnuAlaskaCONUS_US_IR", "http://127.0.0.1:6667/ALIR.JPG", "blocked-port", ""},
        {"MnuCurrentwaterresourcesconditions", "", "missing", ""},  // its page removed below
        {"MnuDroughtWatch", "", "ok", ""},
    };
    std::string products;
    for (const auto& c : cases)
        if (!c.Address.empty()) products += std::string(c.Entry) + "=" + c.Address + "\n";
    WriteProducts(products);
    std::filesystem::remove(installation.ProgramDirectory() / "WaterWatch.htm");

    const CheckRun run = Check("--check-products --format=tsv --suggest");
    EXPECT_EQ(run.Status, 1) << run.Err;
    const Tsv tsv = ParseTsv(run.Out);
    EXPECT_EQ(tsv.Header, "name\tcaption\taddress\tstatus\thttp\tfinal\ttype\tms\tsource");
    EXPECT_EQ(tsv.Rows.size(), 141u) << "one line per entry, the hidden one included, and nothing else";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Entry);
        ASSERT_TRUE(tsv.Rows.contains(c.Entry));
        const auto& row = tsv.Rows.at(c.Entry);
        ASSERT_EQ(row.size(), 9u);
        EXPECT_EQ(row[3], c.Status);
        EXPECT_EQ(row[4], c.Http);
        if (!c.Address.empty()) {
            EXPECT_EQ(row[2], c.Address);
        }
    }
    EXPECT_EQ(tsv.Rows.at("ss3")[5], elsewhere.Uri("/new"));
    EXPECT_EQ(tsv.Rows.at("MnuEastCONUS_US_IR")[6], "image/gif");
    EXPECT_TRUE(tsv.Rows.contains("MnuCategoricalConvectiveOutlook"));
    // Every other entry answers its stand-in.
    int ok = 0;
    for (const auto& [name, row] : tsv.Rows) ok += row.size() > 3 && row[3] == "ok";
    EXPECT_EQ(ok, 141 - 11);
    // The paste-ready line, on standard error so that standard output stays TSV.
    const std::string line = "ss3=" + elsewhere.Uri("/new") + "\n";
    EXPECT_NE(run.Err.find("[products]\n" + line), std::string::npos) << run.Err;
    EXPECT_EQ(run.Out.find("[products]"), std::string::npos);
    // The check asked politely: each redirect followed once, no body asked twice.
    EXPECT_EQ(server.Count("/old"), 1);
    EXPECT_EQ(elsewhere.Count("/new"), 1);

    // The line pasted in: the moved entry goes straight to its new address.
    WriteProducts(line);
    std::ofstream(installation.ProgramDirectory() / "WaterWatch.htm") << "<title>Water</title>";
    const CheckRun again = Check("--check-products --format=tsv");
    EXPECT_EQ(again.Status, 0) << again.Out;
    const Tsv after = ParseTsv(again.Out);
    ASSERT_TRUE(after.Rows.contains("ss3"));
    EXPECT_EQ(after.Rows.at("ss3")[3], "ok");
    EXPECT_EQ(after.Rows.at("ss3")[2], elsewhere.Uri("/new"));
}

// The last column says which layer each address comes from. The update here
// is a test's own: it brings one key in on the stand-in and moves an entry
// there; the person's endpoints.ini names every other key.
TEST_F(ProductCheckTest, EachEntrySaysWhichLayerItsAddressComesFrom) {
    server.On("/east.jpg", LoopbackServer::Page("GIF89a"));
    server.On("/page", LoopbackServer::Page("<title>Page</title>"));
    std::string endpoints = "[endpoints]\n";
    for (std::size_t i = 0; i < EndpointCount; ++i)
        if (static_cast<Endpoint>(i) != Endpoint::StarImages)
            endpoints += std::string(EndpointName(static_cast<Endpoint>(i))) + "=" + server.HostAndPort() + "\n";
    std::ofstream(installation.SettingsFile()) << endpoints;
    WriteProducts("ss4=" + server.Uri("/page") + "\n");
    std::ofstream(installation.UpdateDirectory() / "endpoints.ini") << "[endpoints]\nStarImages=" << server.HostAndPort() << "\n";
    std::ofstream(installation.UpdateDirectory() / "products.ini") << "[products]\nMnuEastCONUS_US_IR=" << server.Uri("/east.jpg") << "\n";

    const CheckRun run = Check("--check-products --format=tsv");
    EXPECT_EQ(run.Err, "");
    const Tsv tsv = ParseTsv(run.Out);
    struct Case {
        const char* Entry;
        const char* Source;
        std::string Address;
    };
    const Case cases[] = {
        {"MnuEastCONUS_US_IR", "update", server.Uri("/east.jpg")},
        {"ss4", "products.ini", server.Uri("/page")},
        {"ss3", "endpoints.ini", server.Uri("/")},
        {"MnuDroughtWatch", "built-in", (installation.ProgramDirectory() / "DroughtWatch.htm").string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Entry);
        ASSERT_TRUE(tsv.Rows.contains(c.Entry));
        const auto& row = tsv.Rows.at(c.Entry);
        ASSERT_EQ(row.size(), 9u);
        EXPECT_EQ(row[2], c.Address);
        EXPECT_EQ(row[8], c.Source);
    }
    EXPECT_EQ(server.Count("/east.jpg"), 1);

    const CheckRun table = Check("--check-products");
    EXPECT_NE(table.Out.find("update         " + server.Uri("/east.jpg")), std::string::npos) << table.Out;
    EXPECT_NE(table.Out.find("products.ini   " + server.Uri("/page")), std::string::npos) << table.Out;
}

TEST_F(ProductCheckTest, TheTableGroupsByMenuAndAUsageErrorExitsTwo) {
    server.On("/old", LoopbackServer::Redirect(elsewhere.Uri("/new")));
    WriteProducts("ss3=" + server.Uri("/old") + "\nBogus=http://x.example/\n");
    const CheckRun run = Check("--check-products --suggest");
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_NE(run.Out.find("SateLilite\n"), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find("-> " + elsewhere.Uri("/new")), std::string::npos);
    EXPECT_NE(run.Out.find("moved        answered at another address"), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find("[products]\nss3=" + elsewhere.Uri("/new") + "\n"), std::string::npos);
    // A bad line is said, and the rest runs on; no progress line off a terminal.
    EXPECT_NE(run.Err.find("line 3: unknown entry \"Bogus\""), std::string::npos) << run.Err;
    EXPECT_EQ(run.Err.find("Checked"), std::string::npos);

    const CheckRun usage = Check("--check-products --format=csv");
    EXPECT_EQ(usage.Status, 2);
    EXPECT_EQ(usage.Out, "");
    EXPECT_NE(usage.Err.find("Usage: nimbrel --check-products"), std::string::npos) << usage.Err;
}

}  // namespace
}  // namespace nimbrel::testing
