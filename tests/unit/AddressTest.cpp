// Address texts as the catalogue and the settings give them, made into the
// URIs the web view opens; and the hosts that need no network.

#include <gtest/gtest.h>

#include <string>

#include "Address.h"
#include "WebPorts.h"

namespace nimbrel {
namespace {

TEST(AddressTest, ResolvesEveryFormToAUri) {
    struct Case {
        const char* Address;
        const char* Uri;
    };
    const Case cases[] = {
        {"/opt/nimbrel/temp.htm", "file:///opt/nimbrel/temp.htm"},
        {"/home/a person/Water Watch.htm", "file:///home/a%20person/Water%20Watch.htm"},
        {"http://www.spc.noaa.gov/products/", "http://www.spc.noaa.gov/products/"},
        {"https://a.test/b?c=d#e", "https://a.test/b?c=d#e"},
        {"about:blank", "about:blank"},
        {"www.wrh.noaa.gov", "http://www.wrh.noaa.gov"},
        {"www.wrh.noaa.gov/sew/", "http://www.wrh.noaa.gov/sew/"},
        // A host and port reads like a scheme and a path; it is still a host.
        {"localhost:8080/program/neo.html", "http://localhost:8080/program/neo.html"},
        {"127.0.0.1:8080", "http://127.0.0.1:8080"},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(ResolveAddress(c.Address, why), c.Uri) << c.Address;
        EXPECT_EQ(why, "") << c.Address;
    }
}

TEST(AddressTest, RefusesWhatCannotBeAUriAndSaysWhy) {
    for (const char* address : {"www.wrh.noaa.gov:port/", "http://[::1/", "http://www.spc.noaa.gov/%zz", "a.test:99999/"}) {
        std::string why;
        EXPECT_EQ(ResolveAddress(address, why), "") << address;
        EXPECT_TRUE(why.starts_with(std::string("The address \"") + address + "\" is not valid: ")) << why;
    }
}

TEST(AddressTest, LoopbackHostsNeedNoNetwork) {
    struct Case {
        const char* Host;
        bool Loopback;
    };
    const Case cases[] = {
        {"localhost", true},         {"radar.localhost", true},   {"127.0.0.1", true},
        {"127.255.0.9", true},       {"::1", true},               {"localhost.example.com", false},
        {"notlocalhost", false},     {"www.wrh.noaa.gov", false}, {"10.0.0.1", false},
        {"0.0.0.0", false},          {"::", false},               {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsLoopbackHost(c.Host), c.Loopback) << c.Host;
}

// A load refused for its port was refused for the page's own address only
// when that address names a port web pages may not use; else it was for
// where the server sent it on.
TEST(AddressTest, WebPortsAndTheOnesPagesMayNotUse) {
    struct Case {
        const char* Uri;
        int Port;
        bool Bad;
    };
    const Case cases[] = {
        {"http://www.wrh.noaa.gov/", 80, false},  {"https://www.spc.noaa.gov/", 443, false},
        {"http://127.0.0.1:44997/x", 44997, false}, {"http://mirror.example.org:25/", 25, true},
        {"HTTP://host:6000/", 6000, true},         {"http://host:10080/", 10080, true},
        {"http://host:8080/", 8080, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WebPort(c.Uri), c.Port) << c.Uri;
        EXPECT_EQ(IsBadPort(WebPort(c.Uri)), c.Bad) << c.Uri;
    }
    for (const char* other : {"file:///etc/passwd", "ftp://127.0.0.1/pub", "weather:radar", "", "not a uri"})
        EXPECT_EQ(WebPort(other), -1) << other;
}

// The one list of the ports the engine never connects to, for the product
// check and for our page's reason alike.
TEST(AddressTest, TheEnginesBadPortsAndNoOthers) {
    for (int port : {0, 1, 21, 25, 6000, 6665, 6697, 10080, 65535}) EXPECT_TRUE(IsBadPort(port)) << port;
    for (int port : {80, 443, 8080, 8443, 3000, 6670, 65534}) EXPECT_FALSE(IsBadPort(port)) << port;
}

}  // namespace
}  // namespace nimbrel
