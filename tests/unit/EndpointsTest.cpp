#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <functional>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Endpoints.h"
#include "ScratchDirectory.h"

namespace nimbrel {
namespace {

// The catalogue's 48 keys, then the hosts its update moved products to.
TEST(EndpointTable, HasTheCataloguesKeysAndTheUpdatesWithDistinctHosts) {
    const EndpointTable table;
    std::set<std::string> hosts;
    for (std::size_t i = 0; i < EndpointCount; ++i) {
        const auto key = static_cast<Endpoint>(i);
        EXPECT_EQ(EndpointByName(EndpointName(key)), key);
        EXPECT_TRUE(IsHostName(table.Host(key))) << EndpointName(key);
        hosts.insert(table.Host(key));
    }
    EXPECT_EQ(EndpointCount, 54u);
    EXPECT_EQ(hosts.size(), EndpointCount);
    EXPECT_EQ(static_cast<std::size_t>(Endpoint::NwsRadar), 48u) << "the built-in keys keep their places";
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

// A bare host is plain http, as it always was; a scheme in front says which.
// Either way the line replaces the endpoint whole.
TEST(EndpointSettings, AHostMayNameItsScheme) {
    struct Case {
        const char* Value;
        const char* Host;
        bool Https;
    };
    const Case cases[] = {
        {"mirror.example", "mirror.example", false},
        {"127.0.0.1:8080", "127.0.0.1:8080", false},
        {"https://mirror.example", "mirror.example", true},
        {"HTTPS://mirror.example:8443", "mirror.example:8443", true},
        {"http://mirror.example", "mirror.example", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Value);
        EndpointTable table;
        table.Override(Endpoint::Nws, "www.nws.noaa.gov", true, SettingSource::Update);
        EXPECT_TRUE(ApplyEndpointSettings(std::string("[endpoints]\nNws=") + c.Value + "\n", table).empty());
        EXPECT_EQ(table.Host(Endpoint::Nws), c.Host);
        EXPECT_EQ(table.Https(Endpoint::Nws), c.Https);
        EXPECT_EQ(table.Source(Endpoint::Nws), SettingSource::Person);
    }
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
        {"another scheme", "[endpoints]\nNws=ftp://mirror.example\n", 2, "\"ftp://mirror.example\" is not a host name"},
        {"a path after the host", "[endpoints]\nNws=https://mirror.example/nws\n", 2, "is not a host name for Nws"},
        {"a scheme and nothing", "[endpoints]\nNws=https://\n", 2, "\"https://\" is not a host name for Nws"},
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

// What editors write at the start of a file, and text in another encoding:
// a UTF-8 mark is no part of the first line; UTF-16 and bytes that are not
// UTF-8 are named for what they are.
TEST(EndpointSettings, TheFilesEncodingIsReadOrNamed) {
    struct Case {
        const char* Name;
        std::string Text;
        const char* Goes;    // the host Goes ends up with
        int Line;            // of the one problem; -1 for none
        const char* Reason;
    };
    const Case cases[] = {
        {"UTF-8 mark", "\xef\xbb\xbf[endpoints]\nGoes=127.0.0.1:8080\n", "127.0.0.1:8080", -1, ""},
        {"UTF-8 mark before a comment", "\xef\xbb\xbf# mirror\n[endpoints]\nGoes=127.0.0.1\n", "127.0.0.1", -1, ""},
        {"UTF-16 little-endian", std::string("\xff\xfe[\0e\0n\0d\0", 10), "www.goes.noaa.gov", 0,
         "the file is UTF-16 (little-endian) text; settings files are read as UTF-8 only, so the built-in hosts "
         "are used. Save it as UTF-8."},
        {"UTF-16 big-endian", std::string("\xfe\xff\0[\0e", 6), "www.goes.noaa.gov", 0, "UTF-16 (big-endian)"},
        {"Latin-1 line", "[endpoints]\nGoes=caf\xe9.example\nNws=127.0.0.1\n", "www.goes.noaa.gov", 2,
         "not UTF-8 text: save the file as UTF-8"},
        {"a mark inside the text is a character", "[endpoints]\n\xef\xbb\xbfGoes=127.0.0.1\n", "www.goes.noaa.gov",
         2, "unknown key"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EndpointTable table;
        const auto problems = ApplyEndpointSettings(c.Text, table);
        EXPECT_EQ(table.Host(Endpoint::Goes), c.Goes);
        if (c.Line < 0) {
            EXPECT_TRUE(problems.empty()) << problems.front().Reason;
            continue;
        }
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems[0].Line, c.Line);
        EXPECT_NE(problems[0].Reason.find(c.Reason), std::string::npos) << problems[0].Reason;
    }
    EndpointTable table;
    const auto latin1 = ApplyEndpointSettings("[endpoints]\nGoes=caf\xe9.example\n", table);
    EXPECT_EQ(DescribeSettingsProblems("e.ini", latin1),
              "Some endpoint settings in e.ini were not used:\n"
              "\nline 2: not UTF-8 text: save the file as UTF-8"
              "\n\nGoes keeps its built-in host.");
}

TEST(EndpointSettings, OneMessageNamesTheFileEveryLineAndTheOutcome) {
    EndpointTable table;
    const auto problems = ApplyEndpointSettings("[endpoints]\nFoo=1.2.3.4\nGoes=127.0.0.1\nNws=a b\n", table);
    const std::string message = DescribeSettingsProblems("/home/u/.config/nimbrel/endpoints.ini", problems);
    EXPECT_EQ(message,
              "Some endpoint settings in /home/u/.config/nimbrel/endpoints.ini were not used:\n"
              "\nline 2: unknown key \"Foo\""
              "\nline 4: \"a b\" is not a host name for Nws (letters, digits, dots and hyphens, with an "
              "optional :port, and https:// in front for https)"
              "\n\nNws keeps its built-in host.");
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
    EXPECT_TRUE(message.ends_with("\n(and 4988 more)")) << message;
    EXPECT_LT(std::count(message.begin(), message.end(), '\n'), 20);
}

// What a person may find at the settings file's place, and what reading it
// must give: the message (its parts, or none at all) and the host of Goes,
// the one key these files set; every other key keeps its built-in host.
TEST(SettingsFile, EveryKindOfFileGivesATruthfulMessageAndAKnownTable) {
    namespace fs = std::filesystem;
    using namespace std::chrono_literals;
    const auto write = [](const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; };
    // A good file padded with comments to `size` bytes.
    const auto padded = [](std::size_t size) {
        std::string text = "[endpoints]\nGoes=127.0.0.1:9\n";
        while (text.size() < size) text += std::string(std::min<std::size_t>(99, size - text.size() - 1), '#') + "\n";
        return text;
    };
    const std::string ellipsis = "\u2026";
    const std::string builtIn = "www.goes.noaa.gov", set = "127.0.0.1:9";
    struct Row {
        const char* Name;
        std::function<void(const fs::path& file)> Make;
        std::vector<std::string> Says;  // empty: no message at all
        std::vector<std::string> DoesNotSay;
        std::string Goes;
    };
    const Row rows[] = {
        {"missing", [](const fs::path&) {}, {}, {}, builtIn},
        {"saved by an editor that writes a UTF-8 mark first",
         [&](const fs::path& f) { write(f, "\xef\xbb\xbf[endpoints]\r\nGoes=127.0.0.1:9\r\n"); }, {}, {}, set},
        {"saved as UTF-16",
         [&](const fs::path& f) { write(f, std::string("\xff\xfe[\0e\0n\0d\0\n\0", 12)); },
         {"\nthe file is UTF-16 (little-endian) text; settings files are read as UTF-8 only, so the built-in hosts "
          "are used."}, {"line "}, builtIn},
        {"named pipe with no writer",
         [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); },
         {" is a named pipe, not a regular file; the built-in hosts are used."}, {}, builtIn},
        {"link to /dev/zero",
         [](const fs::path& f) { fs::create_symlink("/dev/zero", f); },
         {" is a character device, not a regular file; the built-in hosts are used."}, {}, builtIn},
        {"folder", [](const fs::path& f) { fs::create_directory(f); },
         {" is a folder, not a regular file; the built-in hosts are used."}, {}, builtIn},
        {"link to a regular file, as from a repository of dotfiles",
         [&](const fs::path& f) {
             write(f.parent_path() / "dotfiles-endpoints.ini", "[endpoints]\nGoes=127.0.0.1:9\n");
             fs::create_symlink(f.parent_path() / "dotfiles-endpoints.ini", f);
         },
         {}, {}, set},
        {"link to nothing", [](const fs::path& f) { fs::create_symlink(f.parent_path() / "gone.ini", f); },
         {" is a link to a file that does not exist; the built-in hosts are used."}, {}, builtIn},
        {"2 MB of good settings: none of it is used", [&](const fs::path& f) { write(f, padded(2'000'000)); },
         {" is larger than 1 MiB, too large for a settings file; the built-in hosts are used."}, {}, builtIn},
        {"1 MiB exactly is still read", [&](const fs::path& f) { write(f, padded(MaxSettingsFileBytes)); }, {}, {},
         set},
        {"1 MiB and one byte is not", [&](const fs::path& f) { write(f, padded(MaxSettingsFileBytes + 1)); },
         {" is larger than 1 MiB"}, {}, builtIn},
        {"a read that fails",  // as root too, which permission bits do not stop
         [](const fs::path& f) { fs::create_symlink("/proc/self/mem", f); },
         {" could not be read (Input/output error); the built-in hosts are used."}, {}, builtIn},
        {"a file where the settings folder should be",
         [&](const fs::path& f) {
             fs::remove(f.parent_path());
             write(f.parent_path(), "not a folder");
         },
         {" could not be read (Not a directory); the built-in hosts are used."}, {}, builtIn},
        {"1 MB value",
         [&](const fs::path& f) { write(f, "[endpoints]\nGoes=" + std::string(1'000'000, 'a') + "\n"); },
         {"line 2: \"" + std::string(60, 'a') + ellipsis + "\" is not a host name for Goes",
          "\n\nGoes keeps its built-in host."},
         {std::string(61, 'a')}, builtIn},
        {"1 MB value of two-byte letters, cut between letters",
         [&](const fs::path& f) {
             std::string value;
             for (int i = 0; i < 500'000; ++i) value += "\u00e9";
             write(f, "[endpoints]\nGoes=" + value + "\n");
         },
         {[] {
             std::string shown = "\"";
             for (int i = 0; i < 60; ++i) shown += "\u00e9";
             return shown + "\u2026\" is not a host name";
         }()},
         {}, builtIn},
        {"1 MB key", [&](const fs::path& f) { write(f, "[endpoints]\n" + std::string(1'000'000, 'K') + "=x\n"); },
         {"line 2: unknown key \"" + std::string(60, 'K') + ellipsis + "\""}, {}, builtIn},
        {"control characters in a key",
         [&](const fs::path& f) { write(f, "[endpoints]\n\x1b[2J\xc3\xa9=1\n"); },
         {"unknown key \"\ufffd[2J\u00e9\""}, {}, builtIn},
        {"bytes that are not text in a key",
         [&](const fs::path& f) { write(f, "[endpoints]\n\x1b[2J\xff\xc3=1\n"); },
         {"line 2: not UTF-8 text"}, {"\xff"}, builtIn},
        {"bad line, then a good one for the same key",
         [&](const fs::path& f) { write(f, "[endpoints]\nGoes=bad host\nGoes=127.0.0.1:9\n"); },
         {"line 2: \"bad host\" is not a host name for Goes", "\n\nGoes uses the host set on line 3."},
         {"built-in"}, set},
        {"good line, then a bad one for the same key",
         [&](const fs::path& f) { write(f, "[endpoints]\nGoes=127.0.0.1:9\nGoes=bad host\n"); },
         {"line 3: \"bad host\" is not a host name for Goes", "\n\nGoes uses the host set on line 2."},
         {"built-in"}, set},
        {"keys that end differently are each told once",
         [&](const fs::path& f) {
             write(f, "Nws=127.0.0.1\n[endpoints]\nGoes=a b\nNws=c d\nGoes=e f\nGoes=127.0.0.1:9\nFaa=g h\n");
         },
         {"line 1: stands before the [endpoints] group", "line 5: \"e f\" is not a host name for Goes",
          "\n\nNws and Faa keep their built-in hosts.\nGoes uses the host set on line 6."},
         {"Goes keeps", "Nws uses"}, set},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        const testing::ScratchDirectory dir;
        const fs::path file = dir.Path() / "nimbrel" / "endpoints.ini";
        fs::create_directory(file.parent_path());
        row.Make(file);
        EndpointTable table;
        // A read that waits on a pipe would hold the start for good; here a
        // writer's visit frees it, so that the fault fails the test, not hangs it.
        auto reading = std::async(std::launch::async, [&] { return LoadEndpointSettings(file.string(), table); });
        if (reading.wait_for(10s) != std::future_status::ready) {
            ADD_FAILURE() << "reading the file waits";
            ::close(::open(file.c_str(), O_WRONLY | O_NONBLOCK));
        }
        const std::string message = reading.get();
        if (row.Says.empty()) {
            EXPECT_EQ(message, "");
        } else {
            EXPECT_TRUE(message.starts_with("The endpoint settings file " + file.string() + " ") ||
                        message.starts_with("Some endpoint settings in " + file.string() + " were not used:\n"))
                << message;
        }
        for (const auto& part : row.Says) EXPECT_NE(message.find(part), std::string::npos) << message;
        for (const auto& part : row.DoesNotSay) EXPECT_EQ(message.find(part), std::string::npos) << message;
        EXPECT_LT(message.size(), 1000u) << "the message is shown in a box";
        EXPECT_EQ(table.Host(Endpoint::Goes), row.Goes);
        const EndpointTable fresh;
        for (std::size_t i = 0; i < EndpointCount; ++i) {
            const auto key = static_cast<Endpoint>(i);
            if (key == Endpoint::Goes) continue;
            EXPECT_EQ(table.Host(key), fresh.Host(key)) << EndpointName(key);
        }
    }
}

TEST(SettingsFile, FileIsReadAndItsProblemsNamed) {
    const testing::ScratchDirectory dir;
    const auto path = dir.Path() / "endpoints.ini";
    std::ofstream(path) << "[endpoints]\nGoes=127.0.0.1:9\nNope=x\n";
    EndpointTable table;
    const std::string message = LoadEndpointSettings(path.string(), table);
    EXPECT_NE(message.find(path.string()), std::string::npos);
    EXPECT_NE(message.find("line 3: unknown key \"Nope\""), std::string::npos);
    EXPECT_EQ(table.Host(Endpoint::Goes), "127.0.0.1:9");
}

// Permission bits do not stop root, who reads the file anyway.
TEST(SettingsFile, AFileThePersonMayNotReadIsSaidSo) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads a file of mode 000";
    const testing::ScratchDirectory dir;
    const auto path = dir.Path() / "endpoints.ini";
    std::ofstream(path) << "[endpoints]\nGoes=127.0.0.1:9\n";
    std::filesystem::permissions(path, std::filesystem::perms::none);
    EndpointTable table;
    EXPECT_EQ(LoadEndpointSettings(path.string(), table),
              "The endpoint settings file " + path.string() +
                  " could not be read (Permission denied); the built-in hosts are used.");
    EXPECT_EQ(table.Host(Endpoint::Goes), "www.goes.noaa.gov");
}

}  // namespace
}  // namespace nimbrel
