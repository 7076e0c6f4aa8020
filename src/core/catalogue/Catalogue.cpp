#include "Catalogue.h"

#include <iterator>

namespace nimbrel {

std::span<const TopMenu> ProductMenus() {
    static const TopMenu menus[] = {
        {"MnuGraphicalForecasts", "Graphical", GraphicalRows},
        {"MnuCurentWeather", "Weather ", WeatherRows},
        {"slr0", "Agencies", AgenciesRows},
        {"MnuSatalightImages", "SateLilite", SatelliteRows},
        {"MnuRadarImages", "Radar", RadarRows},
        {"rd0", "Roads", RoadsRows},
        {"av0", "Aviation", AviationRows},
        {"qk0", "Quakes", QuakesRows},
        {"vol0", "Volcanos", VolcanosRows},
        {"eth0", "Earth", EarthRows},
        {"sp0", "Space", SpaceRows},
        {"MnuJunkMaps", "Misc", MiscRows},
        {"rdo0", "Radio", RadioRows},
        {"n0", "National", NationalRows},
        {"w0", "Warnings", WarningsRows},
    };
    static_assert(std::size(menus) == ProductMenuCount);
    return menus;
}

std::vector<const CatalogueEntry*> AllRows() {
    std::vector<const CatalogueEntry*> rows;
    for (const auto& menu : ProductMenus())
        for (const auto& row : menu.Rows) rows.push_back(&row);
    return rows;
}

const CatalogueEntry* FindEntry(std::string_view name) {
    for (const auto& menu : ProductMenus())
        for (const auto& row : menu.Rows)
            if (!row.IsSubmenu() && row.Name == name) return &row;
    return nullptr;
}

std::string AddressOf(const CatalogueEntry& entry, const EndpointTable& endpoints,
                      const std::filesystem::path& appDirectory, const ProductTable& products) {
    if (entry.Kind == Kind::LocalPage) return (appDirectory / entry.FileName).string();
    if (const std::string* address = products.Address(entry.Name)) return *address;
    if (const ProductTable::Moved* moved = products.Updated(entry.Name))
        return std::string(endpoints.SchemePrefix(moved->Key)) + endpoints.Host(moved->Key) + moved->Path;
    std::string address = entry.Scheme == Scheme::Http ? std::string(endpoints.SchemePrefix(entry.Endpoint)) : "";
    address += endpoints.Host(entry.Endpoint);
    address += entry.Path;
    return address;
}

AddressSource AddressSourceOf(const CatalogueEntry& entry, const EndpointTable& endpoints,
                              const ProductTable& products) {
    if (entry.Kind == Kind::LocalPage || entry.IsSubmenu()) return AddressSource::BuiltIn;
    if (products.Address(entry.Name)) return AddressSource::Products;
    const ProductTable::Moved* moved = products.Updated(entry.Name);
    const Endpoint key = moved ? moved->Key : entry.Endpoint;
    switch (endpoints.Source(key)) {
    case SettingSource::Person: return AddressSource::Endpoints;
    case SettingSource::Update:
        // An address without a scheme is not changed by the scheme alone.
        if (moved || entry.Scheme == Scheme::Http || endpoints.Host(key) != BuiltInHost(key))
            return AddressSource::Update;
        break;
    case SettingSource::BuiltIn: break;
    }
    return moved ? AddressSource::Update : AddressSource::BuiltIn;
}

std::string_view AddressSourceName(AddressSource source) {
    switch (source) {
    case AddressSource::Update: return "update";
    case AddressSource::Products: return "products.ini";
    case AddressSource::Endpoints: return "endpoints.ini";
    case AddressSource::BuiltIn: break;
    }
    return "built-in";
}

bool HasScheme(std::string_view address) {
    const auto colon = address.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    const std::string_view scheme = address.substr(0, colon);
    const auto isAlpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!isAlpha(scheme.front())) return false;
    for (char c : scheme)
        if (!isAlpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
    if (address.substr(colon + 1).starts_with("//")) return true;
    return scheme == "about" || scheme == "data";
}

}  // namespace nimbrel
