#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "Endpoints.h"

namespace nimbrel {
namespace {

TEST(EndpointTable, HasFortyEightKeysWithDistinctHosts) {
    const EndpointTable table;
    std::set<std::string> hosts;
    for (std::size_t i = 0; i < EndpointCount; ++i) {
        const auto key = static_cast<Endpoint>(i);
        EXPECT_EQ(EndpointByName(EndpointName(key)), key);
        EXPECT_TRUE(IsHostName(table.Host(key))) << EndpointName(key);
        hosts.insert(table.Host(key));
    }
    EXPECT_EQ(EndpointCount, 48u);
    EXPECT_EQ(hosts.size(), EndpointCount);
}

TEST(EndpointTable, HostFormsOfOneOrganisationStayApart) {
    const EndpointTable table;
    EXPECT_EQ(table.Host(Endpoint::NwsGraphics), "weather.gov");
    EXPECT_EQ(table.Host(Endpoint::NwsPortal), "www.weather.gov");
    EXPECT_NE(table.Host(Endpoint::ClimatePrediction), table.Host(Endpoint::ClimatePredictionOld));
    EXPECT_NE(table.Host(Endpoint::Intellicast), table.Host(Endpoint::IntellicastImages));
    EXPECT_NE(table.Host(Endpoint::Nws), table.Host(Endpoint::NwsPortal));
}

TEST(EndpointTable, UnknownNamesAreNotKeys) {
    for (const char* name : {"", "nwsportal", "NwsPortal ", "NoEndpoint", "Endpoint"})
        EXPECT_FALSE(EndpointByName(name)) << '"' << name << '"';
}

TEST(HostName, AcceptsNamesAddressesAndPorts) {
    struct Case {
        const char* Value;
        bool Accepted;
    };
    const Case cases[] = {
        {"www.wrh.noaa.gov", true},
        {"127.0.0.1", true},
        {"127.0.0.1:8080", true},
        {"localhost:1", true},
        {"www-nrd.nhtsa.dot.gov", true},
        {"", false},
        {"host:", false},
        {"host:0", false},
        {"host:65536", false},
        {"host:80a", false},
        {"a..b", false},
        {".host", false},
        {"-host.gov", false},
        {"host-.gov", false},
        {"evil.gov/path", false},
        {"evil.gov?x=1", false},
        {"user@evil.gov", false},
        {"http://evil.gov", false},
        {"host name", false},
        {"[::1]", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsHostName(c.Value), c.Accepted) << '"' << c.Value << '"';
}

TEST(EndpointSettings, GoodFileOverridesOnlyTheKeysItNames) {
    EndpointTable table;
    const auto problems = ApplyEndpointSettings(
        "# test servers\n"
        "[endpoints]\n"
        "Goes=127.0.0.1:8080\n"
        "  NwsPortal = mirror.example.org \r\n"
        "\n",
        table);
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(table.Host(Endpoint::Goes), "127.0.0.1:8080");
    EXPECT_EQ(table.Host(Endpoint::NwsPortal), "mirror.example.org");
    EXPECT_EQ(table.Host(Endpoint::Nws), "www.nws.noaa.gov");
}

TEST(EndpointSettings, BadLinesAreReportedAndKeepTheBuiltInHost) {
    struct Case {
        const char* Name;
        const char* Text;
        int Line;
        const char* Reason;
    };
    const Case cases[] = {
        {"unknown key", "[endpoints]\nGoes=127.0.0.1\nWeatherBureau=127.0.0.1\n", 3, "unknown key \"WeatherBureau\""},
        {"bad host", "[endpoints]\nNws=evil.gov/x?\n", 2, "\"evil.gov/x?\" is not a host name for Nws"},
        {"empty host", "[endpoints]\nNws=\n", 2, "\"\" is not a host name for Nws"},
        {"no equals sign", "[endpoints]\nNws 127.0.0.1\n", 2, "not a Key=host line"},
        {"before any group", "Nws=127.0.0.1\n[endpoints]\n", 1, "stands before the [endpoints] group"},
        {"other group", "[hosts]\nNws=127.0.0.1\n", 1, "unknown group [hosts]"},
        {"broken header", "[endpoints\nNws=127.0.0.1\n", 1, "a group header must end with \"]\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EndpointTable table;
        const auto problems = ApplyEndpointSettings(c.Text, table);
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems[0].Line, c.Line);
        EXPECT_NE(problems[0].Reason.find(c.Reason), std::string::npos) << problems[0].Reason;
        EXPECT_EQ(table.Host(Endpoint::Nws), "www.nws.noaa.gov");
    }
}

TEST(EndpointSettings, OneMessageNamesTheFileEveryLineAndTheOutcome) {
    EndpointTable table;
    const auto problems = ApplyEndpointSettings("[endpoints]\nFoo=1.2.3.4\nGoes=127.0.0.1\nNws=a b\n", table);
    const std::string message = DescribeSettingsProblems("/home/u/.config/nimbrel/endpoints.ini", problems);
    EXPECT_EQ(message,
              "Some endpoint settings in /home/u/.config/nimbrel/endpoints.ini were not used:\n"
              "\nline 2: unknown key \"Foo\""
              "\nline 4: \"a b\" is not a host name for Nws (letters, digits, dots and hyphens, with an "
              "optional :port)"
              "\n\nThe keys concerned keep their built-in hosts.");
    EXPECT_EQ(table.Host(Endpoint::Goes), "127.0.0.1");
    EXPECT_EQ(DescribeSettingsProblems("x", {}), "");
}

TEST(EndpointSettings, AFileOfNothingButProblemsGivesAMessageOfReadableSize) {
    std::string text = "[endpoints]\n";
    for (int i = 0; i < 5000; ++i) text += "garbage\n";
    EndpointTable table;
    const auto problems = ApplyEndpointSettings(text, table);
    EXPECT_EQ(problems.size(), 5000u);
    const std::string message = DescribeSettingsProblems("f.ini", problems);
    EXPECT_NE(message.find("line 13: not a Key=host line"), std::string::npos);
    EXPECT_EQ(message.find("line 14:"), std::string::npos);
    EXPECT_NE(message.find("\n(and 4988 more)\n"), std::string::npos);
    EXPECT_LT(std::count(message.begin(), message.end(), '\n'), 20);
}

class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("nimbrel-settings-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
};

TEST_F(SettingsFile, MissingFileIsSilent) {
    EndpointTable table;
    EXPECT_EQ(LoadEndpointSettings((dir_ / "endpoints.ini").string(), table), "");
    EXPECT_EQ(table.Host(Endpoint::Goes), "www.goes.noaa.gov");
}

TEST_F(SettingsFile, FileIsReadAndItsProblemsNamed) {
    const auto path = dir_ / "endpoints.ini";
    std::ofstream(path) << "[endpoints]\nGoes=127.0.0.1:9\nNope=x\n";
    EndpointTable table;
    const std::string message = LoadEndpointSettings(path.string(), table);
    EXPECT_NE(message.find(path.string()), std::string::npos);
    EXPECT_NE(message.find("line 3: unknown key \"Nope\""), std::string::npos);
    EXPECT_EQ(table.Host(Endpoint::Goes), "127.0.0.1:9");
}

TEST_F(SettingsFile, UnreadableFileIsReportedWithTheSystemsWords) {
    const auto path = dir_ / "endpoints.ini";
    std::filesystem::create_directory(path);  // a folder where the file should be
    EndpointTable table;
    const std::string message = LoadEndpointSettings(path.string(), table);
    EXPECT_NE(message.find("the file could not be read: Is a directory"), std::string::npos) << message;
    EXPECT_EQ(table.Host(Endpoint::Goes), "www.goes.noaa.gov");
}

}  // namespace
}  // namespace nimbrel
