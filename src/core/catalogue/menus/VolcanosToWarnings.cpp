// The rows of the Volcanos, Earth, Space, Misc, Radio, National, Warnings menus, top to bottom.
// Level, name, caption, kind, policy, endpoint, path.

#include "Rows.h"

namespace nimbrel {
namespace {

using namespace rows;

// "Volcanos"
constexpr CatalogueEntry VolcanosTable[] = {
    {1, "vol5", "Solar Gifs", Link, Unguarded, Soho, "/data/realtime/gif/"},
    {1, "vol4", "Solar",      Link, Unguarded, Soho, "/data/data.html"},
    {1, "vol1", "Watch",      Link, Unguarded, Ssec, "/data/volcano.html"},
    {1, "vol2", "Global",     Link, Unguarded, GlobalVolcanism, "/world/"},
    {1, "vol3", "Links",      Link, Unguarded, GlobalVolcanism, "/info/links/"},
};

// "Earth"
constexpr CatalogueEntry EarthTable[] = {
    {1, "eth1", "Google Earth", Link, Quiet, GoogleEarth, "/"},
    {1, "eth2", "Global",       Link, Quiet, Goes, "/FULLDISK/GMVS.JPG"},
};

// "Space"
constexpr CatalogueEntry SpaceTable[] = {
    {1, "sp1", "NASA", Link, Quiet,     Nasa, "/"},
    {1, "sp2", "ESA",  Link, Quiet,     Esa, "/esaCP/index.html"},
    {1, "sp3", "JPL",  Link, Unguarded, Jpl, "/"},
};

// "Misc"
constexpr CatalogueEntry MiscTable[] = {
    {1, "MnuEarthquakeShakeMap",            "Earthquake Shake Map",                          ImagePage, NoPolicy, UsgsEarthquake, "/shakemap/images/usmap.gif"},
    {1, "MnuTotalPrecipitation",            "Total Precipitation",                           ImagePage, NoPolicy, ClimatePrediction, "/products/analysis_monitoring/regional_monitoring/cltrain.gif"},
    {1, "MnuAverageTemperature",            "Average Temperature",                           ImagePage, NoPolicy, ClimatePrediction, "/products/analysis_monitoring/regional_monitoring/clravt.gif"},
    {1, "MnuExtremeMaximumTemperature",     "Extreme Maximum Temperature",                   ImagePage, NoPolicy, ClimatePrediction, "/products/analysis_monitoring/regional_monitoring/clrmax.gif"},
    {1, "MnuExtremeMinimumTemperature",     "Extreme Minimum Temperature",                   ImagePage, NoPolicy, ClimatePrediction, "/products/analysis_monitoring/regional_monitoring/clrmint.gif"},
    {1, "MnuDepartureofAverageTemperature", "Departure of Average Temperature from Normal ", ImagePage, NoPolicy, ClimatePrediction, "/products/analysis_monitoring/regional_monitoring/clrtanom.gif"},
    {1, "MnuExtremeApparentTemperature",    "Extreme Apparent Temperature",                  ImagePage, NoPolicy, ClimatePrediction, "/products/analysis_monitoring/regional_monitoring/clreat.gif"},
    {1, "MnuMinimumWindChillTemperature",   "Minimum Wind Chill Temperature",                ImagePage, NoPolicy, ClimatePrediction, "/products/analysis_monitoring/regional_monitoring/clrwchill.gif"},
    {1, "MnuDroughtMonitor",                "Drought Monitor",                               ImagePage, NoPolicy, DroughtMonitor, "/dm/2005/drmon.gif"},
    {1, "MnuDroughtMonitorLoop",            "Drought Monitor Loop 6-week",                   ImagePage, NoPolicy, DroughtMonitor, "/dm/thumbnails/6_week.gif"},
    {1, "MnuDroughtMonitorLoop12week",      "Drought Monitor Loop 12-week",                  ImagePage, NoPolicy, DroughtMonitor, "/dm/thumbnails/12_week.gif"},
};

// "Radio"
constexpr CatalogueEntry RadioTable[] = {
    {1, "rdo3", "National",    Link, Unguarded, NwsPortal, "/nwr/"},
    {1, "rbo5", "National WX", Link, Unguarded, WeatherUnderground, "/wxradio/"},
    {1, "rdo4", "Frequencies", Link, Unguarded, Nws, "/nwr/nwrbro.htm"},
};

// "National"
constexpr CatalogueEntry NationalTable[] = {
    {1, "n1", "National",  Link, Unguarded, Nws, "/"},
    {1, "n2", "Graphical", Link, Quiet,     NwsPortal, "/forecasts/graphical/sectors/"},
    {1, "n3", "Warnings",  Link, Quiet,     NwsPortal, "/view/nationalwarnings.php?map=on"},
};

// "Warnings"
constexpr CatalogueEntry WarningsTable[] = {
    {1, "w1", "By State",  Link, Quiet,     NwsPortal, "/alerts/"},
    {1, "w2", "NEO",       Link, Unguarded, JplNeo, "/neo/orbits/"},
    {1, "w3", "PHA",       Link, Unguarded, JplNeoProgram, "/program/neo.html", "", false, Bare},
    {1, "w4", "NEO Links", Link, Unguarded, JplNeo, "/neo/links/"},
    {1, "w5", "Linear",    Link, Unguarded, LincolnLab, "/LINEAR/"},
};

}  // namespace

const std::span<const CatalogueEntry> VolcanosRows = VolcanosTable;
const std::span<const CatalogueEntry> EarthRows = EarthTable;
const std::span<const CatalogueEntry> SpaceRows = SpaceTable;
const std::span<const CatalogueEntry> MiscRows = MiscTable;
const std::span<const CatalogueEntry> RadioRows = RadioTable;
const std::span<const CatalogueEntry> NationalRows = NationalTable;
const std::span<const CatalogueEntry> WarningsRows = WarningsTable;

}  // namespace nimbrel
