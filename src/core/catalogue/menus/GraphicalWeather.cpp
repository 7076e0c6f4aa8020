// The rows of the Graphical, Weather menus, top to bottom.
// Level, name, caption, kind, policy, endpoint, path.

#include "Rows.h"

namespace nimbrel {
namespace {

using namespace rows;

// "Graphical"
constexpr CatalogueEntry GraphicalTable[] = {
    {1, "MnuWeatherWarnings",                 "Weather Warnings",                Link,      OfflineNotice, NwsWesternRegion, "/"},
    {1, "MnuMesoscaleDiscussions",            "Mesoscale Discussions",           ImagePage, NoPolicy,      StormPrediction, "/products/md/validmd.gif"},
    {1, "MnuTodaysConvectiveOutlooks",        "Today's Convective Outlooks",     Submenu},
    {2, "MnuCurrentConvectiveWatches",        "Current Convective Watches",      ImagePage, NoPolicy,      StormPrediction, "/products/watch/validww.gif"},
    {2, "MnuCategoricalConvectiveOutlook",    "Categorical Convective Outlook",  ImagePage, NoPolicy,      StormPrediction, "/products/outlook/day1otlk_0100.gif", "", HiddenItem},
    {2, "MnuTornadoeConvectiveOutlook",       "Tornadoe Convective Outlook",     ImagePage, NoPolicy,      StormPrediction, "/products/outlook/day1probotlk_0100_torn.gif"},
    {2, "MnuHailConvectiveOutlook",           "Hail Convective Outlook",         ImagePage, NoPolicy,      StormPrediction, "/products/outlook/day1probotlk_0100_hail.gif"},
    {2, "MnuWindConvectiveOutlook",           "Wind Convective Outlook",         ImagePage, NoPolicy,      StormPrediction, "/products/outlook/day1probotlk_0100_wind.gif"},
    {1, "MnuAviationForecasts",               "Aviation Forecasts",              Submenu},
    {2, "MnuClearAirTurbulence",              "Clear Air Turbulence 3 Hour",     ImagePage, NoPolicy,      NesdisOrbit, "/smcd/opdb/aviation/turb/tidaily/TIRUC3.GIF"},
    {2, "MnuClearAirTurbulence12HourForcast", "Clear Air Turbulence 12 Hour",    ImagePage, NoPolicy,      NesdisOrbit, "/smcd/opdb/aviation/turb/tidaily/TIEPLT.GIF"},
    {1, "MnuWeather",                         "Predominant Weather",             ImagePage, NoPolicy,      NwsGraphics, "/forecasts/graphical/images/conus/Wx3_conus.png"},
    {1, "MnuChanceOfPrecipitation",           "Chance Of Precipitation",         ImagePage, NoPolicy,      NwsGraphics, "/forecasts/graphical/images/conus/PoP121_conus.png"},
    {1, "MnuTemperatureAndWind",              "Temperature And Wind",            ImagePage, NoPolicy,      NwsGraphics, "/forecasts/graphical/images/conus/T3_conus.png"},
    {1, "MnuPrecipitationAmount",             "Precipitation Amount",            ImagePage, NoPolicy,      NwsGraphics, "/forecasts/graphical/images/conus/QPF2_conus.png"},
    {1, "MnuPalmerDrought",                   "Palmer Drought",                  ImagePage, NoPolicy,      ClimatePredictionOld, "/products/analysis_monitoring/cdus/palmer_drought/palmer_outlook.gif"},
    {1, "MnuDewPoint",                        "Dew Point",                       ImagePage, NoPolicy,      NwsGraphics, "/forecasts/graphical/images/conus/Td3_conus.png"},
    {1, "MnuSkyCover",                        "Sky Cover",                       ImagePage, NoPolicy,      NwsGraphics, "/forecasts/graphical/images/conus/Sky3_conus.png"},
    {1, "MnuFireWeatherForecasts",            "Fire Weather Forecasts",          ImagePage, NoPolicy,      StormPrediction, "/products/fire_wx/day1fireotlk.png"},
    {1, "MnuSignificantRiverFloodOutlook",    "Significant River Flood Outlook", ImagePage, NoPolicy,      HydroPrediction, "/nationalfloodoutlook/finalfop.gif"},
    {1, "Mnu24HourPrecipitationTotal",        "24 Hour Precipitation Total",     ImagePage, NoPolicy,      HydroPrediction, "/qpf/fill_94qwbg.gif"},
};

// "Weather "
constexpr CatalogueEntry WeatherTable[] = {
    {1, "lta",                                "Lightning Storms",                     Link,      Unguarded, IntellicastImages, "/WeatherImg/Lightning/usa.jpg"},
    {1, "MnuSurfaceAnalysis",                 "Surface Analysis",                     ImagePage, NoPolicy,  HydroPrediction, "/sfc/90fbw.gif"},
    {1, "MnuCurrentAIRSIGMETs",               "Current AIR/SIGMETs",                  ImagePage, NoPolicy,  AviationDigitalData, "/data/airmets/airmets_ALL.gif"},
    {1, "MnuRecentEarthQuakes",               "Earthquake Activity",                  ImagePage, NoPolicy,  UsgsNeic, "/neis/qed/thirty.gif"},
    {1, "MnuElNiñoLaNiña",                    "El Niño/La Niña",                      Submenu},
    {2, "MnuDailySeaSurfaceTemperatures",     "Daily Sea Surface Temperatures",       ImagePage, NoPolicy,  SatelliteServices, "/PS/TROP/DATA/RT/SST/ATL/20.jpg"},
    {2, "MnuPacificSurfaceTempAnimation",     "Pacific Surface Temp. Animation",      ImagePage, NoPolicy,  ClimatePrediction, "/products/analysis_monitoring/enso_update/sstanim.gif"},
    {1, "MnuSnowMonitoring",                  "Snow Monitoring",                      Submenu},
    {2, "MnuSnowDepth",                       "Snow Depth",                           ImagePage, NoPolicy,  Nohrsc, "/snow_model/images/full/National/nsm_depth/200501/nsm_depth_2005011005_National.png"},
    {2, "MnuSnowWaterEquivalent",             "Snow Water Equivalent",                ImagePage, NoPolicy,  Nohrsc, "/snow_model/images/full/National/nsm_swe/200501/nsm_swe_2005011005_National.png"},
    {1, "MnuTopsoilMoistureMonitoring",       "Topsoil Moisture Monitoring",          Submenu},
    {2, "MnuUSDATopSoilMoistureShort",        "USDA Top Soil Moisture Short",         ImagePage, NoPolicy,  ClimatePrediction, "/products/monitoring_and_data/soilmmap.gif"},
    {2, "MnuUSDATopSoilMoistureShort5Year",   "USDA Top Soil Moisture Short 5 Year",  ImagePage, NoPolicy,  ClimatePrediction, "/products/monitoring_and_data/5yrcomp.gif"},
    {2, "MnuUSDATopSoilMoistureShort10Year",  "USDA Top Soil Moisture Short 10 Year", ImagePage, NoPolicy,  ClimatePrediction, "/products/monitoring_and_data/10yrcomp.gif"},
    {1, "MnuDroughtWatch",                    "Drought Watch",                        LocalPage, Unguarded, NoEndpoint, "", "DroughtWatch.htm"},
    {1, "MnuVegetationHealth",                "Vegetation Health",                    ImagePage, NoPolicy,  NesdisOrbit, "/smcd/emb/vci/gifs/usacurntcd.gif"},
    {1, "MnuChangeInVegetationHealth",        "Change In Vegetation Health",          ImagePage, NoPolicy,  NesdisOrbit, "/smcd/emb/vci/gifs/USA_DIFF_VTI_wk.gif"},
    {1, "MnuCurrentwaterresourcesconditions", "Current Water Resource Conditions",    LocalPage, Unguarded, NoEndpoint, "", "WaterWatch.htm"},
};

}  // namespace

const std::span<const CatalogueEntry> GraphicalRows = GraphicalTable;
const std::span<const CatalogueEntry> WeatherRows = WeatherTable;

}  // namespace nimbrel
