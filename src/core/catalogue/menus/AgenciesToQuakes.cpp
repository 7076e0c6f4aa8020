// The rows of the Agencies, Radar, Roads, Aviation, Quakes menus, top to bottom.
// Level, name, caption, kind, policy, endpoint, path.

#include "Rows.h"

namespace nimbrel {
namespace {

using namespace rows;

// "Agencies"
constexpr CatalogueEntry AgenciesTable[] = {
    {1, "slr3", "NRAO", Link, Unguarded, Nrao, "/"},
    {1, "slr4", "NAIC", Link, Unguarded, Naic, "/"},
    {1, "slr8", "NOAA", Link, Unguarded, Noaa, "/"},
    {1, "slr5", "VLA",  Link, Unguarded, Vla, "/"},
    {1, "slr6", "JPL",  Link, Unguarded, Jpl, "/"},
    {1, "slr7", "NCRA", Link, Unguarded, Ncra, "/"},
};

// "Radar"
constexpr CatalogueEntry RadarTable[] = {
    {1, "rad1",                        "USA Radar",                   Link,      Unguarded, IntellicastImages, "/WeatherImg/Radar/usa.gif"},
    {1, "rad2",                        "NexRad",                      Link,      Unguarded, IntellicastImages, ""},
    {1, "rad3",                        "Warnings",                    Link,      Unguarded, IntellicastImages, "/WeatherImg/WatchWarning/usa.jpg"},
    {1, "rad4",                        "Alerts",                      Link,      Unguarded, WeatherChannel, "/newscenter/severeWxAlertsNational.html?from=wxcenter_news"},
    {1, "MnuFronts",                   "Fronts",                      ImagePage, NoPolicy,  WeatherUnderground, "/data/640x480/2xus_sf.gif"},
    {1, "MnuDopplerRadar",             "Doppler Radar",               Submenu},
    {2, "MnuNationalDopplerRadar",     "North America Doppler Radar", ImagePage, NoPolicy,  NoaaWeather, "/radar/images/DS.74rcm/AR.conus/latest.gif"},
    {2, "MnuAlaskaDopplerRadar",       "Alaska Doppler Radar",        ImagePage, NoPolicy,  NoaaWeather, "/radar/images/DS.p19r0/AR.alaska/latest.gif"},
    {2, "MnuHawaiiDopplerRadar",       "Hawaii Doppler Radar",        ImagePage, NoPolicy,  NoaaWeather, "/radar/images/DS.p19r0/AR.hawaii/latest.gif"},
    {2, "MnuGuamDopplerRadar",         "Guam Doppler Radar",          ImagePage, NoPolicy,  Nws, "/radar/images/DS.p19r0/SI.pgua/latest.gif"},
    {2, "MnuPuertoRicoDopplerRadar",   "Puerto Rico Doppler Radar",   ImagePage, NoPolicy,  NwsSouthernRegion, "/radar/images/DS.p19r0/SI.tjua/latest.gif"},
    {1, "MnuNorthAmericaRadarSummary", "North America Radar Summary", ImagePage, NoPolicy,  Intellicast, "/WeatherImages/RadarSummary/usa+bgwv.gif"},
    {1, "MnuNWSRadarSummary",          "NWS Radar Summary",           ImagePage, NoPolicy,  AviationWeather, "/data/obs/radar/rcm_sm_tops.gif"},
};

// "Roads"
constexpr CatalogueEntry RoadsTable[] = {
    {1, "rd1", "Condititons", Link, Quiet,     Fhwa, "/trafficinfo/"},
    {1, "rd2", "Cameras",     Link, Quiet,     CaltransVideo, "/"},
    {1, "rd3", "Safety",      Link, Unguarded, NhtsaNrd, "/departments/nrd-30/ncsa/"},
};

// "Aviation"
constexpr CatalogueEntry AviationTable[] = {
    {1, "av5", "Airspace", Link, Quiet, FaaOperations, "/ois/"},
    {1, "av1", "Links",    Link, Quiet, AviationWeather, "/static/links/"},
    {1, "av2", "Briefing", Link, Quiet, AviationWeather, "/std_brief/"},
    {1, "av3", "FAA Home", Link, Quiet, Faa, "/"},
    {1, "av4", "NTSB",     Link, Quiet, Ntsb, "/"},
};

// "Quakes"
constexpr CatalogueEntry QuakesTable[] = {
    {1, "qk1", "USGS",       Link, Quiet,     UsgsEarthquake, "/"},
    {1, "qk3", "Historical", Link, Quiet,     UsgsEarthquake, "/regional/world/historical.php"},
    {1, "qk2", "CA Map",     Link, Quiet,     UsgsEarthquake, "/eqcenter/recenteqsus/Maps/US10/32.42.-125.-115.php"},
    {1, "qk4", "Tsunami",    Link, Unguarded, Tsunami, "/"},
};

}  // namespace

const std::span<const CatalogueEntry> AgenciesRows = AgenciesTable;
const std::span<const CatalogueEntry> RadarRows = RadarTable;
const std::span<const CatalogueEntry> RoadsRows = RoadsTable;
const std::span<const CatalogueEntry> AviationRows = AviationTable;
const std::span<const CatalogueEntry> QuakesRows = QuakesTable;

}  // namespace nimbrel
