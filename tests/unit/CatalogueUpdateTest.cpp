#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Catalogue.h"
#include "Products.h"
#include "ScratchDirectory.h"

namespace nimbrel {
namespace {

// The four layers of a run's catalogue, each a file's text or none.
struct Layers {
    const char* UpdateEndpoints = nullptr;
    const char* UpdateProducts = nullptr;
    const char* Endpoints = nullptr;
    const char* Products = nullptr;
};

struct Loaded {
    EndpointTable Endpoints;
    ProductTable Products;
    std::string Message;
    CatalogueSettingsFiles Files;
};

void Load(const Layers& layers, const std::filesystem::path& directory, Loaded& loaded) {
    const auto write = [&directory](const char* text, const char* name) -> std::string {
        if (!text) return {};
        const auto path = directory / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
        return path.string();
    };
    loaded.Files = {write(layers.UpdateEndpoints, "xdg/nimbrel/endpoints.ini"),
                    write(layers.UpdateProducts, "xdg/nimbrel/products.ini"),
                    write(layers.Endpoints, "home/nimbrel/endpoints.ini"),
                    write(layers.Products, "home/nimbrel/products.ini")};
    loaded.Message = LoadCatalogueSettings(loaded.Files, loaded.Endpoints, loaded.Products);
}

constexpr const char* UpdateEndpoints = "[endpoints]\nGoes=https://www.goes.noaa.gov\nStarImages=https://cdn.star.nesdis.noaa.gov\n"
                                        "JplNeoProgram=https://cneos.jpl.nasa.gov\n";
constexpr const char* UpdateProducts =
    "[products]\nMnuEastCONUS_US_IR=https://cdn.star.nesdis.noaa.gov/GOES19/ABI/CONUS/13/1250x750.jpg\n";

TEST(CatalogueUpdate, EachLayerWinsOverTheOnesBelowEntryByEntry) {
    struct Case {
        const char* Meaning;
        Layers Files;
        const char* Entry;
        const char* Address;
        AddressSource Source;
    };
    const Case cases[] = {
        {"built-in only", {}, "MnuEastCONUS_US_IR", "http://www.goes.noaa.gov/GIFS/ECIR.JPG", AddressSource::BuiltIn},
        {"the update moves an entry to a new endpoint",
         {UpdateEndpoints, UpdateProducts},
         "MnuEastCONUS_US_IR",
         "https://cdn.star.nesdis.noaa.gov/GOES19/ABI/CONUS/13/1250x750.jpg",
         AddressSource::Update},
        {"the update's https reaches every entry of its endpoint",
         {UpdateEndpoints, UpdateProducts},
         "MnuCompositCONUS_US_WV",
         "https://www.goes.noaa.gov/GIFS/NHWV.JPG",
         AddressSource::Update},
        {"an entry the update does not name keeps its built-in address",
         {UpdateEndpoints, UpdateProducts},
         "n1",
         "http://www.nws.noaa.gov/",
         AddressSource::BuiltIn},
        {"an address without a scheme stays without one",
         {UpdateEndpoints, UpdateProducts},
         "w3",
         "cneos.jpl.nasa.gov/program/neo.html",
         AddressSource::BuiltIn},
        {"the person's products.ini wins over the update",
         {UpdateEndpoints, UpdateProducts, nullptr, "[products]\nMnuEastCONUS_US_IR=http://mirror.example/east.jpg\n"},
         "MnuEastCONUS_US_IR",
         "http://mirror.example/east.jpg",
         AddressSource::Products},
        {"the person's endpoints.ini takes a host the update brought in, plain http without a scheme",
         {UpdateEndpoints, UpdateProducts, "[endpoints]\nStarImages=127.0.0.1:8080\n"},
         "MnuEastCONUS_US_IR",
         "http://127.0.0.1:8080/GOES19/ABI/CONUS/13/1250x750.jpg",
         AddressSource::Endpoints},
        {"the person's endpoints.ini with a scheme",
         {UpdateEndpoints, UpdateProducts, "[endpoints]\nStarImages=https://mirror.example:8443\n"},
         "MnuEastCONUS_US_IR",
         "https://mirror.example:8443/GOES19/ABI/CONUS/13/1250x750.jpg",
         AddressSource::Endpoints},
        {"the person's endpoint replaces the update's whole, scheme and all",
         {UpdateEndpoints, UpdateProducts, "[endpoints]\nGoes=mirror.example\n"},
         "MnuCompositCONUS_US_WV",
         "http://mirror.example/GIFS/NHWV.JPG",
         AddressSource::Endpoints},
        {"the built-in endpoint no longer reaches an entry the update moved away",
         {UpdateEndpoints, UpdateProducts, "[endpoints]\nGoes=127.0.0.1:8080\n"},
         "MnuEastCONUS_US_IR",
         "https://cdn.star.nesdis.noaa.gov/GOES19/ABI/CONUS/13/1250x750.jpg",
         AddressSource::Update},
        {"a person's endpoint under a bare address",
         {UpdateEndpoints, UpdateProducts, "[endpoints]\nJplNeoProgram=127.0.0.1:9\n"},
         "w3",
         "127.0.0.1:9/program/neo.html",
         AddressSource::Endpoints},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Meaning);
        const testing::ScratchDirectory scratch("layers");
        Loaded loaded;
        Load(c.Files, scratch.Path(), loaded);
        EXPECT_EQ(loaded.Message, "");
        const CatalogueEntry* entry = FindEntry(c.Entry);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(AddressOf(*entry, loaded.Endpoints, "/app", loaded.Products), c.Address);
        EXPECT_EQ(AddressSourceOf(*entry, loaded.Endpoints, loaded.Products), c.Source);
    }
}

TEST(CatalogueUpdate, ABadLineIsNamedWithItsFileAndTheRestApplies) {
    struct Case {
        const char* Meaning;
        Layers Files;
        const char* Said;  // in the message, after the file's name
    };
    const Case cases[] = {
        {"a host no endpoint has",
         {UpdateEndpoints, "[products]\nMnuEastCONUS_US_WV=https://elsewhere.example/wv.jpg\n"
                           "MnuEastCONUS_US_IR=https://cdn.star.nesdis.noaa.gov/GOES19/ABI/CONUS/13/1250x750.jpg\n"},
         "line 2: no endpoint has the host elsewhere.example of MnuEastCONUS_US_WV's address"},
        {"a scheme that is not the endpoint's",
         {UpdateEndpoints, "[products]\nMnuEastCONUS_US_WV=http://cdn.star.nesdis.noaa.gov/wv.jpg\n"
                           "MnuEastCONUS_US_IR=https://cdn.star.nesdis.noaa.gov/GOES19/ABI/CONUS/13/1250x750.jpg\n"},
         "line 2: MnuEastCONUS_US_WV's address is http but the endpoint StarImages is https"},
        {"an address that is not one",
         {UpdateEndpoints, "[products]\nMnuEastCONUS_US_WV=cdn.star.nesdis.noaa.gov/wv.jpg\n"
                           "MnuEastCONUS_US_IR=https://cdn.star.nesdis.noaa.gov/GOES19/ABI/CONUS/13/1250x750.jpg\n"},
         "line 2: \"cdn.star.nesdis.noaa.gov/wv.jpg\" is not a web address for MnuEastCONUS_US_WV"},
        {"a bad endpoint line",
         {"[endpoints]\nStarImages=https://cdn.star.nesdis.noaa.gov\nGoes=ftp://www.goes.noaa.gov\n",
          "[products]\nMnuEastCONUS_US_IR=https://cdn.star.nesdis.noaa.gov/GOES19/ABI/CONUS/13/1250x750.jpg\n"},
         "line 3: \"ftp://www.goes.noaa.gov\" is not a host name for Goes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Meaning);
        const testing::ScratchDirectory scratch("bad-update");
        Loaded loaded;
        Load(c.Files, scratch.Path(), loaded);
        const std::string& file = std::string(c.Said).find("host name") != std::string::npos
                                      ? loaded.Files.UpdateEndpoints
                                      : loaded.Files.UpdateProducts;
        EXPECT_NE(loaded.Message.find(" in " + file + " were not used:"), std::string::npos) << loaded.Message;
        EXPECT_NE(loaded.Message.find(c.Said), std::string::npos) << loaded.Message;
        EXPECT_EQ(AddressOf(*FindEntry("MnuEastCONUS_US_IR"), loaded.Endpoints, "/app", loaded.Products),
                  "https://cdn.star.nesdis.noaa.gov/GOES19/ABI/CONUS/13/1250x750.jpg");
        EXPECT_EQ(AddressOf(*FindEntry("MnuEastCONUS_US_WV"), loaded.Endpoints, "/app", loaded.Products),
                  c.Files.UpdateEndpoints == UpdateEndpoints ? "https://www.goes.noaa.gov/GIFS/ECWV.JPG"
                                                             : "http://www.goes.noaa.gov/GIFS/ECWV.JPG");
    }
}

// What ships with the program: every line is used, every change lands on
// an endpoint over https, and a person's endpoint settings still reach
// every entry, so that a mirror or a test keeps every request its own.
TEST(CatalogueUpdate, TheShippedUpdateIsUsedWholeAndEveryEntryStaysOnAnEndpoint) {
    const std::filesystem::path shipped = NIMBREL_TEST_UPDATE_DIR;
    CatalogueSettingsFiles files{(shipped / "endpoints.ini").string(), (shipped / "products.ini").string(), {}, {}};
    EndpointTable endpoints;
    ProductTable products;
    EXPECT_EQ(LoadCatalogueSettings(files, endpoints, products), "");

    std::string allLoopback = "[endpoints]\n";
    for (std::size_t i = 0; i < EndpointCount; ++i)
        allLoopback += std::string(EndpointName(static_cast<Endpoint>(i))) + "=127.0.0.1:" + std::to_string(2000 + i) + "\n";
    EXPECT_TRUE(ApplyEndpointSettings(allLoopback, endpoints).empty());

    int moved = 0;
    for (const CatalogueEntry* entry : AllRows()) {
        if (entry->IsSubmenu() || entry->Kind == Kind::LocalPage) continue;
        moved += products.Updated(entry->Name) != nullptr;
        const std::string address = AddressOf(*entry, endpoints, "/app", products);
        const bool onLoopback = address.starts_with("http://127.0.0.1:") || address.starts_with("127.0.0.1:");
        EXPECT_TRUE(onLoopback) << entry->Name << " " << address;
        EXPECT_EQ(AddressSourceOf(*entry, endpoints, products), AddressSource::Endpoints) << entry->Name;
    }
    EXPECT_GT(moved, 0);
}

}  // namespace
}  // namespace nimbrel
