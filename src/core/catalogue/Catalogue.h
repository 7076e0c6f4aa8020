#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Endpoints.h"
#include "Products.h"

namespace nimbrel {

// What choosing an item does. A submenu row only opens its submenu.
enum class Kind { Submenu, Link, ImagePage, LocalPage };

// What a Link or LocalPage entry does when the web view refuses to navigate.
enum class Policy { NoPolicy, Quiet, Unguarded, OfflineNotice };

// How the address of a web entry begins.
enum class Scheme { Http, Bare };

// One row of a menu table: a submenu, or an entry and its action. Rows are
// listed depth first; Level 1 stands directly in the top-level menu.
struct CatalogueEntry {
    int Level;
    std::string_view Name;
    std::string_view Caption;
    nimbrel::Kind Kind;
    nimbrel::Policy Policy = nimbrel::Policy::NoPolicy;
    nimbrel::Endpoint Endpoint = nimbrel::Endpoint::NoEndpoint;
    std::string_view Path = {};      // after the host, never encoded or completed
    std::string_view FileName = {};  // a LocalPage's file in the application directory
    bool Hidden = false;
    nimbrel::Scheme Scheme = nimbrel::Scheme::Http;

    bool IsSubmenu() const { return Kind == nimbrel::Kind::Submenu; }
};

struct TopMenu {
    std::string_view Name;
    std::string_view Caption;
    std::span<const CatalogueEntry> Rows;
};

// The fifteen product menus, left to right. The count is the table's own:
// the table does not build with another.
inline constexpr std::size_t ProductMenuCount = 15;
std::span<const TopMenu> ProductMenus();

// The entry choosing which shows the first page at start.
inline constexpr std::string_view StartEntryName = "MnuWeatherWarnings";

// The entry of that name, or nullptr. Names are unique over the menu bar.
const CatalogueEntry* FindEntry(std::string_view name);

// Every row of every product menu, in menu order.
std::vector<const CatalogueEntry*> AllRows();

// The address handed to the web view: "http://" host path for web entries
// (host and path alone for a bare one), the file's path for a local page. A
// web entry re-pointed in `products` has that address instead, whatever the
// endpoints say; one the update moved is formed from its new endpoint, with
// that endpoint's scheme, as every web entry is.
std::string AddressOf(const CatalogueEntry& entry, const EndpointTable& endpoints,
                      const std::filesystem::path& appDirectory, const ProductTable& products = BuiltInProducts());

// Which layer of the catalogue an entry's address comes from: the built-in
// tables, the system's update, the person's products.ini, or the person's
// endpoints.ini (for the endpoint the entry ends up on).
enum class AddressSource { BuiltIn, Update, Products, Endpoints };
AddressSource AddressSourceOf(const CatalogueEntry& entry, const EndpointTable& endpoints,
                              const ProductTable& products = BuiltInProducts());
// "built-in", "update", "products.ini", "endpoints.ini".
std::string_view AddressSourceName(AddressSource source);

// True when the address begins with a scheme of its own: "name://" or one of
// the few addresses without an authority ("about:", "data:"). A host with a
// port, "mirror.example:8168/path", only looks like a scheme and a path.
bool HasScheme(std::string_view address);

// The per-menu tables, one file per group of menus.
extern const std::span<const CatalogueEntry> GraphicalRows;
extern const std::span<const CatalogueEntry> WeatherRows;
extern const std::span<const CatalogueEntry> AgenciesRows;
extern const std::span<const CatalogueEntry> SatelliteRows;
extern const std::span<const CatalogueEntry> RadarRows;
extern const std::span<const CatalogueEntry> RoadsRows;
extern const std::span<const CatalogueEntry> AviationRows;
extern const std::span<const CatalogueEntry> QuakesRows;
extern const std::span<const CatalogueEntry> VolcanosRows;
extern const std::span<const CatalogueEntry> EarthRows;
extern const std::span<const CatalogueEntry> SpaceRows;
extern const std::span<const CatalogueEntry> MiscRows;
extern const std::span<const CatalogueEntry> RadioRows;
extern const std::span<const CatalogueEntry> NationalRows;
extern const std::span<const CatalogueEntry> WarningsRows;

}  // namespace nimbrel
