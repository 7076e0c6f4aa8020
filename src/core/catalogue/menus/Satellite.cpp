// The rows of the SateLilite menu, top to bottom.
// Level, name, caption, kind, policy, endpoint, path.

#include "Rows.h"

namespace nimbrel {
namespace {

using namespace rows;

// "SateLilite"
constexpr CatalogueEntry SatelliteTable[] = {
    {1, "ss4",                                        "Salellite Services",              Link,      Quiet,     SatelliteServices, "/"},
    {1, "ss3",                                        "Satellite Tracking",              Link,      Quiet,     SatelliteTracking, "/"},
    {1, "ss1",                                        "Satellite Server",                Link,      Quiet,     Goes, "/"},
    {1, "ss5",                                        "Satelite Links",                  Link,      Quiet,     Goes, "/links.html"},
    {1, "ss6",                                        "Terraserver",                     Link,      Unguarded, TerraServer, "/"},
    {1, "ss2",                                        "NOAA Satelilites",                Link,      Quiet,     Noaa, "/satellites.html"},
    {1, "ss7",                                        "Western",                         Link,      Unguarded, NwsWesternRegion, "/satellite/"},
    {1, "MnuSatellite",                               "North America Infared Satellite", ImagePage, NoPolicy,  NwsGraphics, "/satellite_images/national.jpg"},
    {1, "ss8",                                        "World Side Satellite",            Link,      Unguarded, IntellicastImages, "/WeatherImg/Satellite/world.gif"},
    {1, "ss9",                                        "World Satellite Loop",            Link,      Unguarded, IntellicastImages, "/WeatherImg/SatelliteLoop/world_None_anim.gif"},
    {1, "MnuGeostationarySatalightImages",            "Geostationary Satalight Images",  Submenu},
    {2, "MnuWaterVapor",                              "Water Vapor",                     Submenu},
    {3, "MnuEastCONUS_US_WV",                         "East",                            ImagePage, NoPolicy,  Goes, "/GIFS/ECWV.JPG"},
    {3, "MnuWestCONUS_US_WV",                         "West",                            ImagePage, NoPolicy,  Goes, "/GIFS/WCWV.JPG"},
    {3, "MnuAlaskaCONUS_US_WV",                       "Alaska",                          ImagePage, NoPolicy,  Goes, "/GIFS/ALWV.JPG"},
    {3, "MnuHawaiiCONUS_US_WV",                       "Hawaii",                          ImagePage, NoPolicy,  Goes, "/GIFS/HAWV.JPG"},
    {3, "MnuCompositCONUS_US_WV",                     "Composit",                        ImagePage, NoPolicy,  Goes, "/GIFS/NHWV.JPG"},
    {2, "MnuInfared",                                 "Infared",                         Submenu},
    {3, "MnuEastCONUS_US_IR",                         "East",                            ImagePage, NoPolicy,  Goes, "/GIFS/ECIR.JPG"},
    {3, "MnuWestCONUS_US_IR",                         "West",                            ImagePage, NoPolicy,  Goes, "/GIFS/WCIR.JPG"},
    {3, "MnuAlaskaCONUS_US_IR",                       "Alaska",                          ImagePage, NoPolicy,  Goes, "/GIFS/ALIR.JPG"},
    {3, "MnuHawaiiCONUS_US_IR",                       "Hawaii",                          ImagePage, NoPolicy,  Goes, "/GIFS/HAIR.JPG"},
    {1, "MnuGOES_East",                               "GOES-East",                       Submenu},
    {2, "MnuVisible1",                                "Visible",                         Submenu},
    {3, "MnuGOES_EastVIWesternAtlanticAndCaribbean",  "Western Atlantic And Caribbean",  ImagePage, NoPolicy,  SatelliteServices, "/PS/TROP/DATA/RT/WATL/VIS/20.jpg"},
    {3, "MnuGOES_EastVIGulfofMexico",                 "Gulf Of Mexico",                  ImagePage, NoPolicy,  SatelliteServices, "/PS/TROP/DATA/RT/GMEX/VIS/20.jpg"},
    {3, "MnuGOES_EastVINorthwestAtlantic",            "Northwest Atlantic ",             ImagePage, NoPolicy,  SatelliteServices, "/PS/TROP/DATA/RT/NWATL/VIS/20.jpg"},
    {3, "MnuGOES_EastVIEastPacific",                  "East Pacific",                    ImagePage, NoPolicy,  SatelliteServices, "/PS/TROP/DATA/RT/EPAC/VIS/20.jpg"},
    {2, "MnuInfrared1",                               "Infrared",                        Submenu},
    {3, "MnuGOES_EastIRWesternAtlanticAndCaribbean",  "Western Atlantic And Caribbean",  ImagePage, NoPolicy,  SatelliteServices, "/PS/TROP/DATA/RT/WATL/IR4/20.jpg"},
    {3, "MnuGOES_EastIRGulfOfMexico",                 "Gulf Of Mexico",                  ImagePage, NoPolicy,  SatelliteServices, "/PS/TROP/DATA/RT/GMEX/IR4/20.jpg"},
    {3, "MnuGOES_EastIRNorthwestAtlantic",            "Northwest Atlantic",              ImagePage, NoPolicy,  SatelliteServices, "/PS/TROP/DATA/RT/NWATL/IR4/20.jpg"},
    {3, "MnuGOES_EastIREastPacific",                  "East Pacific",                    ImagePage, NoPolicy,  SatelliteServices, "/PS/TROP/DATA/RT/EPAC/IR4/20.jpg"},
    {2, "MnuShortwaveIR1",                            "Shortwave Infrared",              Submenu},
    {3, "MnuGOES_EastSIRWesternAtlanticAndCaribbean", "Western Atlantic And Caribbean",  ImagePage, NoPolicy,  SatelliteServices, "/PS/TROP/DATA/RT/WATL/IR2/20.jpg"},
    {3, "MnuGOES_EastSIRGulfOfMexico",                "Gulf Of Mexico",                  ImagePage, NoPolicy,  SatelliteServices, "/PS/TROP/DATA/RT/GMEX/IR2/20.jpg"},
    {3, "MnuGOES_EastSIRNorthwestAtlantic",           "Northwest Atlantic",              ImagePage, NoPolicy,  SatelliteServices, "/PS/TROP/DATA/RT/NWATL/IR2/20.jpg"},
    {3, "MnuGOES_EastSIREastPacific",                 "East Pacific",                    ImagePage, NoPolicy,  SatelliteServices, "/PS/TROP/DATA/RT/EPAC/IR2/20.jpg"},
    {2, "MnuWaterVapor1",                             "Water Vapor",                     Submenu},
    {3, "MnuGOES_EastWVWesternAtlanticAndCaribbean",  "Western Atlantic And Caribbean",  ImagePage, NoPolicy,  SatelliteServices, "/PS/TROP/DATA/RT/WATL/WV/20.jpg"},
    {3, "MnuGOES_EastWVGulfOfMexico",                 "Gulf Of Mexico",                  ImagePage, NoPolicy,  SatelliteServices, "/PS/TROP/DATA/RT/GMEX/WV/20.jpg"},
    {3, "MnuGOES_EastWVNorthwestAtlantic",            "Northwest Atlantic",              ImagePage, NoPolicy,  SatelliteServices, "/PS/TROP/DATA/RT/NWATL/WV/20.jpg"},
    {3, "MnuGOES_EastWVEastPacific",                  "East Pacific",                    ImagePage, NoPolicy,  SatelliteServices, "/PS/TROP/DATA/RT/EPAC/WV/20.jpg"},
    {1, "MnuGOES_West",                               "GOES-West",                       Submenu},
    {2, "MnuVisible2",                                "Visible",                         Submenu},
    {3, "MnuGOES_WestVICentralPacific",               "Central Pacific",                 ImagePage, NoPolicy,  SatelliteServices, "/PS/TROP/DATA/RT/CPAC/VIS/20.jpg"},
    {3, "MnuGOES_WestVINorthEastPacific",             "North East Pacific",              ImagePage, NoPolicy,  SatelliteServices, "/PS/TROP/DATA/RT/NEPAC/VIS/20.jpg"},
    {2, "MnuInfrared2",                               "Infrared",                        Submenu},
    {3, "MnuGOES_WestIRCentralPacific",               "Central Pacific",                 ImagePage, NoPolicy,  SatelliteServices, "/PS/TROP/DATA/RT/CPAC/IR4/20.jpg"},
    {3, "MnuGOES_WestIRNorthEastPacific",             "North East Pacific",              ImagePage, NoPolicy,  SatelliteServices, "/PS/TROP/DATA/RT/NEPAC/IR4/20.jpg"},
    {2, "MnuShortwaveInfrared",                       "Shortwave Infrared",              Submenu},
    {3, "MnuGOES_WestSICentralPacific",               "Central Pacific",                 ImagePage, NoPolicy,  SatelliteServices, "/PS/TROP/DATA/RT/CPAC/IR2/20.jpg"},
    {3, "MnuGOES_WestSINorthEastPacific",             "North East Pacific",              ImagePage, NoPolicy,  SatelliteServices, "/PS/TROP/DATA/RT/NEPAC/IR2/20.jpg"},
    {2, "MnuWaterVapor2",                             "Water Vapor",                     Submenu},
    {3, "MnuGOES_WestWVCentralPacific",               "Central Pacific",                 ImagePage, NoPolicy,  SatelliteServices, "/PS/TROP/DATA/RT/CPAC/WV/20.jpg"},
    {3, "MnuGOES_WestWVNorthEastPacific",             "North East Pacific",              ImagePage, NoPolicy,  SatelliteServices, "/PS/TROP/DATA/RT/NEPAC/WV/20.jpg"},
    {1, "MnuGOESSolar",                               "GOES-Solar",                      Submenu},
    {2, "MnuGOESSolarXrayImager",                     "GOES Solar X-ray Imager",         ImagePage, NoPolicy,  SpaceEnvironment, "/sxi/current_sxi_4MKcorona.png"},
    {2, "MnuGOESSolarXrayFlux",                       "GOES Solar X-ray Flux",           ImagePage, NoPolicy,  SpaceEnvironment, "/rt_plots/xray_5m_200501112316.gif"},
};

}  // namespace

const std::span<const CatalogueEntry> SatelliteRows = SatelliteTable;

}  // namespace nimbrel
