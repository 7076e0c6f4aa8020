#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>

#include "Catalogue.h"

namespace nimbrel {
namespace {

struct Counts {
    int Links = 0, Quiet = 0, Unguarded = 0, OfflineNotice = 0, ImagePages = 0, LocalPages = 0, Submenus = 0;
    int Entries() const { return Links + ImagePages + LocalPages; }
};

Counts CountRows(std::span<const CatalogueEntry> rows) {
    Counts counts;
    for (const auto& row : rows) {
        switch (row.Kind) {
        case Kind::Submenu: ++counts.Submenus; break;
        case Kind::ImagePage: ++counts.ImagePages; break;
        case Kind::LocalPage: ++counts.LocalPages; break;
        case Kind::Link:
            ++counts.Links;
            counts.Quiet += row.Policy == Policy::Quiet;
            counts.Unguarded += row.Policy == Policy::Unguarded;
            counts.OfflineNotice += row.Policy == Policy::OfflineNotice;
            break;
        }
    }
    return counts;
}

TEST(Catalogue, FifteenProductMenusInBarOrder) {
    const std::pair<const char*, const char*> expected[] = {
        {"MnuGraphicalForecasts", "Graphical"}, {"MnuCurentWeather", "Weather "}, {"slr0", "Agencies"},
        {"MnuSatalightImages", "SateLilite"},   {"MnuRadarImages", "Radar"},      {"rd0", "Roads"},
        {"av0", "Aviation"},                    {"qk0", "Quakes"},                {"vol0", "Volcanos"},
        {"eth0", "Earth"},                      {"sp0", "Space"},                 {"MnuJunkMaps", "Misc"},
        {"rdo0", "Radio"},                      {"n0", "National"},               {"w0", "Warnings"},
    };
    const auto menus = ProductMenus();
    ASSERT_EQ(menus.size(), std::size(expected));
    for (std::size_t i = 0; i < menus.size(); ++i) {
        EXPECT_EQ(menus[i].Name, expected[i].first);
        EXPECT_EQ(menus[i].Caption, expected[i].second);
    }
}

TEST(Catalogue, WholeCatalogueCountsByKindAndPolicy) {
    Counts all;
    for (const auto& menu : ProductMenus()) {
        const Counts c = CountRows(menu.Rows);
        all.Links += c.Links, all.Quiet += c.Quiet, all.Unguarded += c.Unguarded;
        all.OfflineNotice += c.OfflineNotice, all.ImagePages += c.ImagePages, all.LocalPages += c.LocalPages;
    }
    EXPECT_EQ(all.Entries(), 141);
    EXPECT_EQ(all.Links, 54);
    EXPECT_EQ(all.Quiet, 22);
    EXPECT_EQ(all.Unguarded, 31);
    EXPECT_EQ(all.OfflineNotice, 1);
    EXPECT_EQ(all.ImagePages, 85);
    EXPECT_EQ(all.LocalPages, 2);
}

TEST(Catalogue, EachMenuHoldsWhatItShould) {
    struct Case {
        std::string_view Menu;
        int Entries, Submenus, Links, Quiet, Unguarded, ImagePages, LocalPages;
    };
    const Case cases[] = {
        {"Graphical", 19, 2, 1, 0, 0, 18, 0},
        {"Weather ", 15, 3, 1, 0, 1, 12, 2},
        {"Agencies", 6, 0, 6, 0, 6, 0, 0},
        {"SateLilite", 45, 14, 9, 5, 4, 36, 0},
        {"Radar", 12, 1, 4, 0, 4, 8, 0},
        {"Roads", 3, 0, 3, 2, 1, 0, 0},
        {"Aviation", 5, 0, 5, 5, 0, 0, 0},
        {"Quakes", 4, 0, 4, 3, 1, 0, 0},
        {"Volcanos", 5, 0, 5, 0, 5, 0, 0},
        {"Earth", 2, 0, 2, 2, 0, 0, 0},
        {"Space", 3, 0, 3, 2, 1, 0, 0},
        {"Misc", 11, 0, 0, 0, 0, 11, 0},
        {"Radio", 3, 0, 3, 0, 3, 0, 0},
        {"National", 3, 0, 3, 2, 1, 0, 0},
        {"Warnings", 5, 0, 5, 1, 4, 0, 0},
    };
    const auto menus = ProductMenus();
    ASSERT_EQ(menus.size(), std::size(cases));
    for (std::size_t i = 0; i < menus.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.Menu);
        EXPECT_EQ(menus[i].Caption, c.Menu);
        const Counts counts = CountRows(menus[i].Rows);
        EXPECT_EQ(counts.Entries(), c.Entries);
        EXPECT_EQ(counts.Submenus, c.Submenus);
        EXPECT_EQ(counts.Links, c.Links);
        EXPECT_EQ(counts.Quiet, c.Quiet);
        EXPECT_EQ(counts.Unguarded, c.Unguarded);
        EXPECT_EQ(counts.ImagePages, c.ImagePages);
        EXPECT_EQ(counts.LocalPages, c.LocalPages);
    }
}

TEST(Catalogue, NamesAreUniqueOverTheWholeBar) {
    std::set<std::string_view> names;
    for (const auto& menu : ProductMenus()) EXPECT_TRUE(names.insert(menu.Name).second) << menu.Name;
    for (const auto* row : AllRows()) EXPECT_TRUE(names.insert(row->Name).second) << row->Name;
    for (const char* browser : {"bro", "br1", "MnuRefresh", "br2", "br3", "br4", "br5", "br7"})
        EXPECT_FALSE(names.contains(browser)) << browser;
}

TEST(Catalogue, RowsAreWellFormedForTheirKind) {
    for (const auto& menu : ProductMenus()) {
        int previousLevel = 0;
        bool previousWasSubmenu = false;
        for (const auto& row : menu.Rows) {
            SCOPED_TRACE(std::string(row.Name));
            // Depth first: one level deeper only under a submenu, at most three deep.
            EXPECT_GE(row.Level, 1);
            EXPECT_LE(row.Level, 3);
            EXPECT_LE(row.Level, previousWasSubmenu ? previousLevel + 1 : std::max(previousLevel, 1));
            if (previousWasSubmenu) {
                EXPECT_EQ(row.Level, previousLevel + 1) << "empty submenu";
            }
            previousLevel = row.Level;
            previousWasSubmenu = row.IsSubmenu();
            EXPECT_FALSE(row.Caption.empty());
            EXPECT_EQ(row.Caption.find('&'), std::string_view::npos) << "access-key marker";
            switch (row.Kind) {
            case Kind::Submenu:
                EXPECT_EQ(row.Policy, Policy::NoPolicy);
                EXPECT_EQ(row.Endpoint, Endpoint::NoEndpoint);
                break;
            case Kind::ImagePage:
                EXPECT_EQ(row.Policy, Policy::NoPolicy);
                EXPECT_NE(row.Endpoint, Endpoint::NoEndpoint);
                EXPECT_TRUE(row.Path.starts_with("/"));
                break;
            case Kind::Link:
                EXPECT_NE(row.Policy, Policy::NoPolicy);
                EXPECT_NE(row.Endpoint, Endpoint::NoEndpoint);
                EXPECT_TRUE(row.Path.empty() || row.Path.starts_with("/"));
                break;
            case Kind::LocalPage:
                EXPECT_EQ(row.Policy, Policy::Unguarded);
                EXPECT_EQ(row.Endpoint, Endpoint::NoEndpoint);
                EXPECT_FALSE(row.FileName.empty());
                break;
            }
        }
        EXPECT_FALSE(previousWasSubmenu) << menu.Name << " ends in an empty submenu";
    }
}

TEST(Catalogue, ExactlyOneHiddenEntryStillChoosable) {
    std::vector<std::string_view> hidden;
    for (const auto* row : AllRows())
        if (row->Hidden) hidden.push_back(row->Name);
    ASSERT_EQ(hidden, std::vector<std::string_view>{"MnuCategoricalConvectiveOutlook"});
    const CatalogueEntry* entry = FindEntry("MnuCategoricalConvectiveOutlook");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Kind, Kind::ImagePage);
    EXPECT_EQ(entry->Path, "/products/outlook/day1otlk_0100.gif");
}

TEST(Catalogue, StartEntryOpensTheWesternRegionHomePage) {
    const CatalogueEntry* start = FindEntry(StartEntryName);
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start, &ProductMenus()[0].Rows[0]);
    EXPECT_EQ(start->Caption, "Weather Warnings");
    EXPECT_EQ(start->Kind, Kind::Link);
    EXPECT_EQ(start->Policy, Policy::OfflineNotice);
    EXPECT_EQ(start->Endpoint, Endpoint::NwsWesternRegion);
    EXPECT_EQ(start->Path, "/");
    int offline = 0;
    for (const auto* row : AllRows()) offline += row->Policy == Policy::OfflineNotice;
    EXPECT_EQ(offline, 1);
}

TEST(Catalogue, SpecialFormsBelongToOneEntryEach) {
    std::vector<std::string_view> bare, emptyPath, local;
    for (const auto* row : AllRows()) {
        if (row->Scheme == Scheme::Bare) bare.push_back(row->Name);
        if (!row->IsSubmenu() && row->Kind != Kind::LocalPage && row->Path.empty()) emptyPath.push_back(row->Name);
        if (row->Kind == Kind::LocalPage) local.push_back(row->FileName);
    }
    EXPECT_EQ(bare, std::vector<std::string_view>{"w3"});
    EXPECT_EQ(emptyPath, std::vector<std::string_view>{"rad2"});
    EXPECT_EQ(local, (std::vector<std::string_view>{"DroughtWatch.htm", "WaterWatch.htm"}));
}

TEST(Catalogue, CaptionsAreKeptExactly) {
    const std::map<std::string_view, std::string_view> captions = {
        {"MnuElNiñoLaNiña", "El Ni\u00f1o/La Ni\u00f1a"},
        {"MnuGOES_EastVINorthwestAtlantic", "Northwest Atlantic "},
        {"MnuGOES_EastIRNorthwestAtlantic", "Northwest Atlantic"},
        {"MnuDepartureofAverageTemperature", "Departure of Average Temperature from Normal "},
        {"MnuTornadoeConvectiveOutlook", "Tornadoe Convective Outlook"},
        {"ss4", "Salellite Services"},
        {"ss2", "NOAA Satelilites"},
        {"MnuInfared", "Infared"},
        {"MnuCompositCONUS_US_WV", "Composit"},
        {"rd1", "Condititons"},
        {"rad2", "NexRad"},
    };
    std::map<std::string_view, std::string_view> found;
    for (const auto* row : AllRows()) found[row->Name] = row->Caption;
    for (const auto& [name, caption] : captions) EXPECT_EQ(found[name], caption) << name;
    EXPECT_EQ(std::string_view("El Ni\u00f1o/La Ni\u00f1a").size(), 17u);  // two-byte ñ, twice
}

// Rows under one submenu, by the submenu's name.
std::vector<const CatalogueEntry*> ChildrenOf(std::string_view submenu) {
    std::vector<const CatalogueEntry*> children;
    for (const auto& menu : ProductMenus()) {
        for (std::size_t i = 0; i < menu.Rows.size(); ++i) {
            if (menu.Rows[i].Name != submenu) continue;
            const int level = menu.Rows[i].Level;
            for (std::size_t j = i + 1; j < menu.Rows.size() && menu.Rows[j].Level > level; ++j)
                if (menu.Rows[j].Level == level + 1) children.push_back(&menu.Rows[j]);
        }
    }
    return children;
}

TEST(Catalogue, GeostationaryViewsFollowTheirRule) {
    const std::map<std::string_view, std::string_view> regions = {
        {"East", "EC"}, {"West", "WC"}, {"Alaska", "AL"}, {"Hawaii", "HA"}, {"Composit", "NH"}};
    const std::pair<std::string_view, std::string_view> bands[] = {{"MnuWaterVapor", "WV"}, {"MnuInfared", "IR"}};
    int views = 0;
    for (const auto& [submenu, band] : bands) {
        for (const auto* entry : ChildrenOf(submenu)) {
            SCOPED_TRACE(std::string(entry->Name));
            ++views;
            EXPECT_EQ(entry->Kind, Kind::ImagePage);
            EXPECT_EQ(entry->Endpoint, Endpoint::Goes);
            EXPECT_EQ(entry->Path, "/GIFS/" + std::string(regions.at(entry->Caption)) + std::string(band) + ".JPG");
            EXPECT_EQ(entry->Name, "Mnu" + std::string(entry->Caption) + "CONUS_US_" + std::string(band));
        }
    }
    EXPECT_EQ(views, 9);
    EXPECT_EQ(ChildrenOf("MnuWaterVapor").size(), 5u);
    EXPECT_EQ(ChildrenOf("MnuInfared").size(), 4u);
}

TEST(Catalogue, GoesSectorViewsFollowTheirRule) {
    const std::map<std::string, std::string> sectors = {
        {"Western Atlantic And Caribbean", "WATL"}, {"Gulf Of Mexico", "GMEX"}, {"Northwest Atlantic", "NWATL"},
        {"East Pacific", "EPAC"}, {"Central Pacific", "CPAC"}, {"North East Pacific", "NEPAC"}};
    struct Band {
        std::string_view Submenu, Code;
        std::size_t Entries;
    };
    const Band bands[] = {
        {"MnuVisible1", "VIS", 4}, {"MnuInfrared1", "IR4", 4}, {"MnuShortwaveIR1", "IR2", 4},
        {"MnuWaterVapor1", "WV", 4}, {"MnuVisible2", "VIS", 2}, {"MnuInfrared2", "IR4", 2},
        {"MnuShortwaveInfrared", "IR2", 2}, {"MnuWaterVapor2", "WV", 2},
    };
    std::set<std::string_view> paths;
    for (const Band& band : bands) {
        const auto entries = ChildrenOf(band.Submenu);
        EXPECT_EQ(entries.size(), band.Entries) << band.Submenu;
        for (const auto* entry : entries) {
            SCOPED_TRACE(std::string(entry->Name));
            std::string caption(entry->Caption);
            if (caption.ends_with(' ')) caption.pop_back();  // the one caption with a trailing blank
            EXPECT_EQ(entry->Endpoint, Endpoint::SatelliteServices);
            EXPECT_EQ(entry->Path, "/PS/TROP/DATA/RT/" + sectors.at(caption) + "/" + std::string(band.Code) + "/20.jpg");
            EXPECT_TRUE(paths.insert(entry->Path).second);
        }
    }
    EXPECT_EQ(paths.size(), 24u);
    EXPECT_EQ(FindEntry("MnuGOES_EastVIGulfofMexico")->Path, "/PS/TROP/DATA/RT/GMEX/VIS/20.jpg");
    EXPECT_EQ(FindEntry("MnuGOES_WestSINorthEastPacific")->Path, "/PS/TROP/DATA/RT/NEPAC/IR2/20.jpg");
}

TEST(Catalogue, EveryPathIsPlainText) {
    // Paths are handed on as stored: no blanks, no escapes, no backslashes.
    const std::regex plain(R"([A-Za-z0-9/._\-+?=&]*)");
    for (const auto* row : AllRows())
        EXPECT_TRUE(std::regex_match(std::string(row->Path), plain)) << row->Name << ": " << row->Path;
}

TEST(Address, EveryFormIsBuiltAsStored) {
    EndpointTable endpoints;
    endpoints.Override(Endpoint::IntellicastImages, "img.test");
    const std::filesystem::path appDirectory = "/opt/nimbrel";
    struct Case {
        const char* Entry;
        const char* Address;
    };
    const Case cases[] = {
        {"MnuWeatherWarnings", "http://www.wrh.noaa.gov/"},
        {"rad2", "http://img.test"},
        {"rad1", "http://img.test/WeatherImg/Radar/usa.gif"},
        {"rad4", "http://www.weather.com/newscenter/severeWxAlertsNational.html?from=wxcenter_news"},
        {"n3", "http://www.weather.gov/view/nationalwarnings.php?map=on"},
        {"MnuNorthAmericaRadarSummary", "http://www.intellicast.com/WeatherImages/RadarSummary/usa+bgwv.gif"},
        {"MnuEastCONUS_US_IR", "http://www.goes.noaa.gov/GIFS/ECIR.JPG"},
        {"qk2", "http://earthquake.usgs.gov/eqcenter/recenteqsus/Maps/US10/32.42.-125.-115.php"},
        {"w3", "cneos.jpl.nasa.gov/program/neo.html"},
        {"MnuDroughtWatch", "/opt/nimbrel/DroughtWatch.htm"},
        {"MnuCurrentwaterresourcesconditions", "/opt/nimbrel/WaterWatch.htm"},
        {"MnuWeather", "http://weather.gov/forecasts/graphical/images/conus/Wx3_conus.png"},
        {"n2", "http://www.weather.gov/forecasts/graphical/sectors/"},
    };
    for (const auto& c : cases) {
        const CatalogueEntry* entry = FindEntry(c.Entry);
        ASSERT_NE(entry, nullptr) << c.Entry;
        EXPECT_EQ(AddressOf(*entry, endpoints, appDirectory), c.Address) << c.Entry;
    }
}

TEST(Address, SameCaptionOrAddressAreStillTwoEntries) {
    const EndpointTable endpoints;
    const auto address = [&](const char* name) { return AddressOf(*FindEntry(name), endpoints, "/"); };
    EXPECT_EQ(address("slr6"), address("sp3"));
    EXPECT_EQ(FindEntry("slr6")->Policy, Policy::Unguarded);
    EXPECT_NE(address("vol2"), address("eth2"));
    EXPECT_EQ(FindEntry("eth2")->Kind, Kind::Link);
}

// The bare entry is handed on as host and path; whatever host the settings
// give it, the web view must read no scheme in it, while every other web
// entry starts with its own.
TEST(Address, ABareEntryNeverReadsAsASchemeWhateverItsHost) {
    struct Case {
        const char* Host;
        const char* Address;
    };
    const Case cases[] = {
        {"cneos.jpl.nasa.gov", "cneos.jpl.nasa.gov/program/neo.html"},
        {"mirror.example", "mirror.example/program/neo.html"},
        {"mirror.example:8168", "mirror.example:8168/program/neo.html"},
        {"localhost:8080", "localhost:8080/program/neo.html"},
        {"127.0.0.1:8168", "127.0.0.1:8168/program/neo.html"},
        {"mirror-2.example:1", "mirror-2.example:1/program/neo.html"},
    };
    for (const auto& c : cases) {
        EndpointTable endpoints;
        ASSERT_TRUE(IsHostName(c.Host)) << c.Host;
        endpoints.Override(Endpoint::JplNeoProgram, c.Host);
        const std::string address = AddressOf(*FindEntry("w3"), endpoints, "/");
        EXPECT_EQ(address, c.Address);
        EXPECT_FALSE(HasScheme(address)) << address;
    }
}

TEST(Address, SchemesAreTheirsAlone) {
    struct Case {
        const char* Address;
        bool Scheme;
    };
    const Case cases[] = {
        {"http://www.wrh.noaa.gov/", true},
        {"https://duckduckgo.com/", true},
        {"file:///opt/nimbrel/temp.htm", true},
        {"about:blank", true},
        {"data:text/html,hello", true},
        {"mirror.example:8168/program/neo.html", false},
        {"mirror.example:8168", false},
        {"localhost:8080/", false},
        {"cneos.jpl.nasa.gov/program/neo.html", false},
        {"/opt/nimbrel/DroughtWatch.htm", false},
        {":8080/path", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(HasScheme(c.Address), c.Scheme) << c.Address;
}

}  // namespace
}  // namespace nimbrel
