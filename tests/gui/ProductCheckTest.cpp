// `nimbrel --check-products` as a person runs it: the real program, every
// catalogue entry pointed by the endpoint and product settings at stand-ins
// on loopback, one for each status.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>

#include "Endpoints.h"
#include "LoopbackServer.h"
#include "ProductChecker.h"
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

// A host that takes connections and never reads from them: every request
// waits until the client gives up. Its port is its own, on `address`.
class SilentHost {
public:
    explicit SilentHost(const std::string& address) : address_(address) {
        socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in where{};
        where.sin_family = AF_INET;
        ::inet_pton(AF_INET, address.c_str(), &where.sin_addr);
        socklen_t size = sizeof where;
        EXPECT_EQ(::bind(socket_, reinterpret_cast<sockaddr*>(&where), size), 0) << address;
        EXPECT_EQ(::listen(socket_, 128), 0);
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&where), &size);
        port_ = ntohs(where.sin_port);
    }
    ~SilentHost() { ::close(socket_); }
    SilentHost(const SilentHost&) = delete;
    SilentHost& operator=(const SilentHost&) = delete;

    std::string HostAndPort() const { return address_ + ":" + std::to_string(port_); }

private:
    std::string address_;
    int socket_ = -1;
    int port_ = 0;
};

// The TSV's rows whose address is on `hostAndPort`.
std::vector<std::vector<std::string>> RowsOn(const Tsv& tsv, const std::string& hostAndPort) {
    std::vector<std::vector<std::string>> rows;
    for (const auto& [name, row] : tsv.Rows)
        if (row.size() > 2 && row[2].starts_with("http://" + hostAndPort + "/")) rows.push_back(row);
    return rows;
}

constexpr std::size_t WhyColumn = 8;
constexpr std::size_t MsColumn = 7;
constexpr std::size_t SourceColumn = 9;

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

    // Every endpoint at `others` but those given a host of their own.
    void WriteEndpoints(const std::map<Endpoint, std::string>& hosts, const std::string& others) {
        std::ofstream out(installation.SettingsFile());
        out << "[endpoints]\n";
        for (std::size_t i = 0; i < EndpointCount; ++i) {
            const auto key = static_cast<Endpoint>(i);
            out << EndpointName(key) << '=' << (hosts.contains(key) ? hosts.at(key) : others) << '\n';
        }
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
    server.On("/page-as.png", LoopbackServer::Answer{.Type = "image/png", .Body = "\n<!DOCTYPE html><title>Oops</title>"});
    // A type that would retitle a terminal and clear its screen.
    server.On("/escapes.gif", [](SoupServerMessage* message) {
        static const char gif[] = "GIF89a\x01\x00\x01\x00";
        soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
        soup_message_headers_replace(soup_server_message_get_response_headers(message), "Content-Type",
                                     "image/gif\x1b]0;owned\x07\x1b[2J");
        soup_message_body_append(soup_server_message_get_response_body(message), SOUP_MEMORY_STATIC, gif,
                                 sizeof gif - 1);
    });
    struct Case {
        const char* Entry;
        std::string Address;  // "" for the entry's own through the endpoint settings
        const char* Status;
        const char* Http;
        const char* Why = "";  // a part of the reason given
    };
    const Case cases[] = {
        {"ss4", server.Uri("/page"), "ok", "200"},
        {"MnuEastCONUS_US_IR", "", "ok", "200"},  // an image, through the endpoints
        {"ss3", server.Uri("/old"), "moved", "200"},
        {"ss1", server.Uri("/404"), "gone", "404", "HTTP 404"},
        {"ss5", server.Uri("/410"), "gone", "410"},
        {"ss6", server.Uri("/500"), "error", "500", "HTTP 500"},
        {"ss2", server.Uri("/silent"), "no-answer", "", "connected, but no answer in 15 s"},
        {"ss7", LoopbackServer::RefusingUri(), "refused", "", "refused"},
        {"ss8", "http://products.nimbrel.invalid/", "unknown-host", "", ".invalid"},
        {"ss9", server.SecureUri("/page"), "tls", ""},
        {"MnuWestCONUS_US_IR", server.Uri("/not-an-image.gif"), "not-image", "200", "type text/html"},
        {"MnuHawaiiCONUS_US_IR", server.Uri("/page-as.png"), "not-image", "200", "begins as a page"},
        {"MnuCompositCONUS_US_WV", server.Uri("/escapes.gif"), "ok", "200"},
        {"MnuAlaskaCONUS_US_IR", "http://127.0.0.1:6667/ALIR.JPG", "blocked-port", "", "port 6667"},
        {"MnuCurrentwaterresourcesconditions", "", "missing", "", "not on disk"},  // its page removed below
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
    EXPECT_EQ(tsv.Header, "name\tcaption\taddress\tstatus\thttp\tfinal\ttype\tms\twhy\tsource");
    EXPECT_EQ(tsv.Rows.size(), 141u) << "one line per entry, the hidden one included, and nothing else";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Entry);
        ASSERT_TRUE(tsv.Rows.contains(c.Entry));
        const auto& row = tsv.Rows.at(c.Entry);
        ASSERT_EQ(row.size(), 10u);
        EXPECT_EQ(row[3], c.Status);
        EXPECT_EQ(row[4], c.Http);
        EXPECT_NE(row[WhyColumn].find(c.Why), std::string::npos) << row[WhyColumn];
        EXPECT_EQ(row[WhyColumn].empty(), row[3] == "ok" || row[3] == "moved") << row[WhyColumn];
        if (!c.Address.empty()) {
            EXPECT_EQ(row[2], c.Address);
        }
    }
    EXPECT_EQ(tsv.Rows.at("ss3")[5], elsewhere.Uri("/new"));
    EXPECT_EQ(tsv.Rows.at("MnuEastCONUS_US_IR")[6], "image/gif");
    // What a server sent reaches no terminal raw, nor the TSV.
    EXPECT_EQ(run.Out.find('\x1b'), std::string::npos);
    EXPECT_EQ(run.Err.find('\x1b'), std::string::npos);
    EXPECT_TRUE(tsv.Rows.at("MnuCompositCONUS_US_WV")[6].starts_with("image/gif")) << tsv.Rows.at("MnuCompositCONUS_US_WV")[6];
    EXPECT_TRUE(tsv.Rows.contains("MnuCategoricalConvectiveOutlook"));
    // Every other entry answers its stand-in.
    int ok = 0;
    for (const auto& [name, row] : tsv.Rows) ok += row.size() > 3 && row[3] == "ok";
    EXPECT_EQ(ok, 141 - 12);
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
        ASSERT_EQ(row.size(), 10u);
        EXPECT_EQ(row[2], c.Address);
        EXPECT_EQ(row[SourceColumn], c.Source);
    }
    EXPECT_EQ(server.Count("/east.jpg"), 1);

    const CheckRun table = Check("--check-products");
    EXPECT_NE(table.Out.find("update         " + server.Uri("/east.jpg")), std::string::npos) << table.Out;
    EXPECT_NE(table.Out.find("products.ini   " + server.Uri("/page")), std::string::npos) << table.Out;
}

TEST_F(ProductCheckTest, TheTableGroupsByMenuAndAUsageErrorExitsTwo) {
    server.On("/old", LoopbackServer::Redirect(elsewhere.Uri("/new")));
    // An address the product settings refuse (a quote): the lines say so rather than leave it out.
    server.On("/quoted", LoopbackServer::Redirect(elsewhere.Uri("/it's")));
    WriteProducts("ss3=" + server.Uri("/old") + "\nss4=" + server.Uri("/quoted") + "\nBogus=http://x.example/\n");
    const CheckRun run = Check("--check-products --suggest");
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_NE(run.Out.find("SateLilite\n"), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find("-> " + elsewhere.Uri("/new")), std::string::npos);
    EXPECT_NE(run.Out.find("moved        answered at another address"), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find("[products]\n"), std::string::npos);
    EXPECT_NE(run.Out.find("\nss3=" + elsewhere.Uri("/new") + "\n"), std::string::npos);
    EXPECT_NE(run.Out.find("# ss4 moved to " + elsewhere.Uri("/it's") + ", which products.ini does not take: it holds"),
              std::string::npos)
        << run.Out;
    // A bad line is said, and the rest runs on; no progress line off a terminal.
    EXPECT_NE(run.Err.find("line 4: unknown entry \"Bogus\""), std::string::npos) << run.Err;
    EXPECT_EQ(run.Err.find("Checked"), std::string::npos);

    const CheckRun usage = Check("--check-products --format=csv");
    EXPECT_EQ(usage.Status, 2);
    EXPECT_EQ(usage.Out, "");
    EXPECT_NE(usage.Err.find("Usage: nimbrel --check-products"), std::string::npos) << usage.Err;
}

// Twenty-six products behind a host that takes connections and never
// answers, twelve behind one where nothing listens, eleven behind one that
// answers at once and then drips its body without end: each host costs its
// products one wait, and the hosts are asked side by side. On a terminal the
// progress line names the host it waits for; the TSV stays clean.
TEST_F(ProductCheckTest, ManyProductsBehindASilentRefusingOrDrippingHostCostOneWait) {
    const SilentHost silent("127.0.0.3");
    const std::string refusing = LoopbackServer::RefusingUri().substr(7, LoopbackServer::RefusingUri().size() - 8);
    LoopbackServer drip("127.0.0.4");
    drip.OnEveryOtherPath([](const std::string&) {
        return LoopbackServer::Answer{.Type = "image/gif", .Body = "GIF89a", .Endless = true, .Trickle = "...."};
    });
    WriteEndpoints({{Endpoint::SatelliteServices, silent.HostAndPort()},
                    {Endpoint::Goes, refusing},
                    {Endpoint::ClimatePrediction, drip.HostAndPort()}},
                   server.HostAndPort());

    // A terminal of its own for standard error; standard output to a file.
    const auto out = installation.RuntimeDirectory() / "out";
    const auto terminal = installation.RuntimeDirectory() / "terminal";
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = installation.Launch(
        {"sh", "-c",
         "exec script -qec \"$0 --check-products --format=tsv >'" + out.string() + "'\" /dev/null >'" +
             terminal.string() + "' </dev/null"});
    const auto status = WaitForExit(pid, 120s);
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (!status) Stop(pid);
    ASSERT_TRUE(status) << "the check ran for two minutes";
    std::cout << "many products behind one silent, one refusing and one dripping host: " << seconds << " s\n";
    // One wait of 15 s for the silent host, not one for each of its products.
    EXPECT_LT(seconds, 40);

    const Tsv tsv = ParseTsv(ReadFile(out));
    EXPECT_EQ(tsv.Rows.size(), 141u);
    const auto silentRows = RowsOn(tsv, silent.HostAndPort());
    EXPECT_EQ(silentRows.size(), 26u);
    int waited = 0;
    for (const auto& row : silentRows) {
        SCOPED_TRACE(row[0]);
        ASSERT_EQ(row.size(), 10u);
        EXPECT_EQ(row[3], "no-answer");
        EXPECT_NE(row[WhyColumn].find("connected, but no answer in 15 s"), std::string::npos) << row[WhyColumn];
        waited += std::stol(row[MsColumn]) >= 14000;
    }
    EXPECT_EQ(waited, 1) << "one product waited, the others share its answer";
    const auto refusedRows = RowsOn(tsv, refusing);
    EXPECT_EQ(refusedRows.size(), 12u);
    for (const auto& row : refusedRows) {
        SCOPED_TRACE(row[0]);
        EXPECT_EQ(row[3], "refused");
        EXPECT_NE(row[WhyColumn].find("refused"), std::string::npos) << row[WhyColumn];
    }
    const auto dripRows = RowsOn(tsv, drip.HostAndPort());
    EXPECT_EQ(dripRows.size(), 11u);
    for (const auto& row : dripRows) {
        SCOPED_TRACE(row[0]);
        EXPECT_EQ(row[3], "ok") << row[WhyColumn];
        EXPECT_LT(std::stol(row[MsColumn]), 10000) << "judged on its first bytes, not after waiting for the end";
    }
    EXPECT_EQ(ReadFile(out).find('\r'), std::string::npos);

    const std::string seen = ReadFile(terminal);
    EXPECT_NE(seen.find("waiting for " + silent.HostAndPort()), std::string::npos) << seen;
    EXPECT_NE(seen.find("Checked 141 of 141 products"), std::string::npos) << seen;
}

// Every host of the catalogue silent: the whole catalogue is judged within a minute.
TEST_F(ProductCheckTest, WithEveryHostSilentTheWholeCatalogueIsJudgedWithinAMinute) {
    std::vector<std::unique_ptr<SilentHost>> hosts;
    std::map<Endpoint, std::string> endpoints;
    for (std::size_t i = 0; i < EndpointCount; ++i) {
        hosts.push_back(std::make_unique<SilentHost>("127.0.0." + std::to_string(10 + i)));
        endpoints[static_cast<Endpoint>(i)] = hosts.back()->HostAndPort();
    }
    WriteEndpoints(endpoints, server.HostAndPort());
    const auto started = std::chrono::steady_clock::now();
    const CheckRun run = Check("--check-products --format=tsv");
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_TRUE(run.Status) << "the check ran for two minutes";
    std::cout << "whole catalogue, all " << EndpointCount << " hosts silent: " << seconds << " s\n";
    RecordProperty("all_silent_seconds", std::to_string(seconds));
    EXPECT_LE(seconds, 60);
    EXPECT_EQ(run.Status, 1);
    const Tsv tsv = ParseTsv(run.Out);
    EXPECT_EQ(tsv.Rows.size(), 141u);
    int noAnswer = 0;
    for (const auto& [name, row] : tsv.Rows) {
        noAnswer += row.size() == 10 && row[3] == "no-answer";
        // Each host's one wait is its own connection's 15 s: none waited for a turn besides.
        if (row.size() == 10) {
            EXPECT_LT(std::stol(row[MsColumn]), 20000) << name << ": " << row[WhyColumn];
        }
    }
    EXPECT_EQ(noAnswer, 139) << "every web entry; the two local pages are on disk";
}

// Standard output that cannot be written: said on standard error, exit 1.
TEST_F(ProductCheckTest, AnAnswerThatCannotBeWrittenIsSaid) {
    const auto err = installation.RuntimeDirectory() / "err";
    const pid_t pid =
        installation.Launch({"sh", "-c", "exec \"$0\" --check-products --format=tsv >/dev/full 2>'" + err.string() + "'"});
    const auto status = WaitForExit(pid, 120s);
    if (!status) Stop(pid);
    EXPECT_EQ(status, 1);
    const std::string said = ReadFile(err);
    EXPECT_NE(said.find("could not be written"), std::string::npos) << said;
    EXPECT_NE(said.find(g_strerror(ENOSPC)), std::string::npos) << said;
}

// In a network namespace with loopback only: a host with no route and a name
// that cannot be looked up are said as such, each costing its products one
// attempt. Nothing leaves the namespace.
class ProductCheckWithoutNetworkTest : public ProductCheckTest {
protected:
    void SetUp() override {
        if (!std::getenv("NIMBREL_TEST_NETWORK_NAMESPACE")) GTEST_SKIP() << "needs a network namespace of its own";
    }
};

TEST_F(ProductCheckWithoutNetworkTest, NoRouteAndNoNameAreNotAServersError) {
    // A documentation address: the namespace has no route to it.
    const std::string unroutable = "198.51.100.7:8080";
    const std::string nameless = "products.nimbrel.test";
    WriteEndpoints({{Endpoint::SatelliteServices, unroutable}, {Endpoint::NoaaWeather, nameless}}, server.HostAndPort());
    const auto started = std::chrono::steady_clock::now();
    const CheckRun run = Check("--check-products --format=tsv");
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(run.Status, 1) << run.Err;
    EXPECT_LT(seconds, 20);
    const Tsv tsv = ParseTsv(run.Out);
    const auto noRoute = RowsOn(tsv, unroutable);
    EXPECT_EQ(noRoute.size(), 26u);
    for (const auto& row : noRoute) {
        SCOPED_TRACE(row[0]);
        ASSERT_EQ(row.size(), 10u);
        EXPECT_EQ(row[3], "no-route");
        EXPECT_NE(row[WhyColumn].find("unreachable"), std::string::npos) << row[WhyColumn];
    }
    const auto noName = RowsOn(tsv, nameless);
    EXPECT_FALSE(noName.empty());
    for (const auto& row : noName) {
        SCOPED_TRACE(row[0]);
        ASSERT_EQ(row.size(), 10u);
        EXPECT_EQ(row[3], "unknown-host");
        EXPECT_FALSE(row[WhyColumn].empty());
    }
    // The table's summary says what the status means.
    const CheckRun table = Check("--check-products");
    EXPECT_NE(table.Out.find("no-route     no way to that host"), std::string::npos) << table.Out;
    EXPECT_EQ(table.Out.find("the server answered with an error"), std::string::npos) << table.Out;
}

// The check's own deadline, with limits shortened: the request under way is
// stopped and says so, what was waiting is not asked.
TEST(ProductCheckerTest, WhatTheDeadlineLeavesIsNotChecked) {
    LoopbackServer slow("127.0.0.5");
    slow.OnEveryOtherPath([](const std::string&) { return LoopbackServer::Answer{.Body = "late", .Delay = 10s}; });
    std::vector<ProductToCheck> products;
    for (const char* name : {"ss1", "ss2", "ss3", "ss4", "ss5"})
        products.push_back({FindEntry(name), "SateLilite", slow.Uri(std::string("/") + name)});
    const auto started = std::chrono::steady_clock::now();
    const auto results = CheckProducts(products, {.ConnectSeconds = 5, .RequestSeconds = 8, .CheckSeconds = 2}, {});
    EXPECT_LT(std::chrono::steady_clock::now() - started, 4s);
    ASSERT_EQ(results.size(), products.size());
    EXPECT_EQ(results[0].Status, CheckStatus::NoAnswer);
    EXPECT_EQ(results[0].Why, "still waiting when the check's 2 s ran out");
    for (std::size_t i = 1; i < results.size(); ++i) {
        SCOPED_TRACE(results[i].Product.Entry->Name);
        EXPECT_EQ(results[i].Status, CheckStatus::NotChecked);
        EXPECT_EQ(results[i].Why, "not asked: the check's 2 s ran out first");
    }
}

// Headers, then a body that never comes: a page has answered, an image
// cannot be told and says so, each within the wait for the server.
TEST(ProductCheckerTest, AnImageWhoseBodyNeverComesIsNotOk) {
    LoopbackServer stuck("127.0.0.6");
    stuck.OnEveryOtherPath([](const std::string&) {
        return LoopbackServer::Answer{.Type = "image/gif", .Endless = true};
    });
    const std::vector<ProductToCheck> products = {
        {FindEntry("MnuEastCONUS_US_IR"), "SateLilite", stuck.Uri("/ECIR.JPG"), true},
        {FindEntry("ss4"), "SateLilite", stuck.Uri("/"), false},
    };
    const auto started = std::chrono::steady_clock::now();
    const auto results = CheckProducts(products, {.ConnectSeconds = 2, .RequestSeconds = 8}, {});
    EXPECT_LT(std::chrono::steady_clock::now() - started, 6s);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].Status, CheckStatus::NoAnswer);
    EXPECT_EQ(results[0].Why, "the body stopped after 0 bytes, too few to tell an image");
    EXPECT_EQ(results[1].Status, CheckStatus::Ok) << results[1].Why;
}

}  // namespace
}  // namespace nimbrel::testing
