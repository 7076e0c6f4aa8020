#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "SettingsText.h"

namespace nimbrel {

// Every public host the catalogue reads from, by key, with its built-in host.
// Keys that reach one organisation under different host forms stay apart.
#define NIMBREL_ENDPOINTS(X)                                  \
    X(NwsWesternRegion, "www.wrh.noaa.gov")                   \
    X(StormPrediction, "www.spc.noaa.gov")                    \
    X(NesdisOrbit, "orbit-net.nesdis.noaa.gov")               \
    X(NwsGraphics, "weather.gov")                             \
    X(ClimatePredictionOld, "www.cpc.noaa.gov")               \
    X(HydroPrediction, "www.hpc.ncep.noaa.gov")               \
    X(IntellicastImages, "images.intellicast.com")            \
    X(AviationDigitalData, "adds.aviationweather.noaa.gov")   \
    X(UsgsNeic, "neic.usgs.gov")                              \
    X(SatelliteServices, "www.ssd.noaa.gov")                  \
    X(ClimatePrediction, "www.cpc.ncep.noaa.gov")             \
    X(Nohrsc, "www.nohrsc.noaa.gov")                          \
    X(Nrao, "www.nrao.edu")                                   \
    X(Naic, "www.naic.edu")                                   \
    X(Noaa, "www.noaa.gov")                                   \
    X(Vla, "www.vla.nrao.edu")                                \
    X(Jpl, "www.jpl.nasa.gov")                                \
    X(Ncra, "www.ncra.tifr.res.in")                           \
    X(SatelliteTracking, "www.n2yo.com")                      \
    X(Goes, "www.goes.noaa.gov")                              \
    X(TerraServer, "www.terraserver.com")                     \
    X(SpaceEnvironment, "www.swpc.noaa.gov")                  \
    X(WeatherChannel, "www.weather.com")                      \
    X(WeatherUnderground, "www.wunderground.com")             \
    X(NoaaWeather, "weather.noaa.gov")                        \
    X(Nws, "www.nws.noaa.gov")                                \
    X(NwsSouthernRegion, "www.srh.noaa.gov")                  \
    X(Intellicast, "www.intellicast.com")                     \
    X(AviationWeather, "aviationweather.gov")                 \
    X(Fhwa, "www.fhwa.dot.gov")                               \
    X(CaltransVideo, "video.dot.ca.gov")                      \
    X(NhtsaNrd, "www-nrd.nhtsa.dot.gov")                      \
    X(FaaOperations, "www.fly.faa.gov")                       \
    X(Faa, "www.faa.gov")                                     \
    X(Ntsb, "www.ntsb.gov")                                   \
    X(UsgsEarthquake, "earthquake.usgs.gov")                  \
    X(Tsunami, "www.tsunami.gov")                             \
    X(Soho, "sohowww.nascom.nasa.gov")                        \
    X(Ssec, "www.ssec.wisc.edu")                              \
    X(GlobalVolcanism, "www.volcano.si.edu")                  \
    X(GoogleEarth, "earth.google.com")                        \
    X(Nasa, "www.nasa.gov")                                   \
    X(Esa, "www.esa.int")                                     \
    X(DroughtMonitor, "drought.unl.edu")                      \
    X(NwsPortal, "www.weather.gov")                           \
    X(JplNeo, "neo.jpl.nasa.gov")                             \
    X(JplNeoProgram, "cneos.jpl.nasa.gov")                    \
    X(LincolnLab, "www.ll.mit.edu")                           \
    /* Hosts that today's publishers of the products moved to. */ \
    X(NwsRadar, "radar.weather.gov")                          \
    X(NwsGraphicalForecasts, "graphical.weather.gov")         \
    X(WeatherPrediction, "www.wpc.ncep.noaa.gov")             \
    X(StarImages, "cdn.star.nesdis.noaa.gov")                 \
    X(SpaceWeatherServices, "services.swpc.noaa.gov")         \
    X(DroughtMonitorMaps, "droughtmonitor.unl.edu")

#define NIMBREL_ENDPOINT_ENUM(key, host) key,
// `NoEndpoint` is for submenus and local pages, which have no host.
enum class Endpoint { NIMBREL_ENDPOINTS(NIMBREL_ENDPOINT_ENUM) NoEndpoint };
#undef NIMBREL_ENDPOINT_ENUM

inline constexpr std::size_t EndpointCount = static_cast<std::size_t>(Endpoint::NoEndpoint);

std::string_view EndpointName(Endpoint key);
std::optional<Endpoint> EndpointByName(std::string_view name);

// A host name of letters, digits, dots and hyphens, with an optional ":port".
// Anything else would change what the formed address points at.
bool IsHostName(std::string_view value);

// The built-in host of a key, as its row above has it.
std::string_view BuiltInHost(Endpoint key);

// Who set an endpoint (or an entry's address) last: the built-in tables, the
// update of the catalogue in the system's configuration, or the person.
enum class SettingSource { BuiltIn, Update, Person };

// The host of every key and whether it is asked over https: the built-in
// ones (plain http), less what the settings override. A setting replaces an
// endpoint whole, its scheme included.
class EndpointTable {
public:
    EndpointTable();
    const std::string& Host(Endpoint key) const;
    bool Https(Endpoint key) const;
    // "http://" or "https://".
    std::string_view SchemePrefix(Endpoint key) const;
    SettingSource Source(Endpoint key) const;
    void Override(Endpoint key, std::string host, bool https = false, SettingSource source = SettingSource::Person);
    // The first key whose host this is, ignoring case; none when no key has it.
    std::optional<Endpoint> KeyOfHost(std::string_view host) const;

private:
    struct Setting {
        std::string Host;
        bool Https = false;
        SettingSource Source = SettingSource::BuiltIn;
    };
    std::array<Setting, EndpointCount> endpoints_;
};

// Reads the text of an endpoints settings file (a key file with one group,
// [endpoints], of Key=host lines; `Key=https://host` for https) into the
// table. Good lines take effect, a later one over an earlier one for the same
// key; each bad one is returned, with the line that the key it names ends up
// set by, if any. `source` says whose file it is.
std::vector<SettingsProblem> ApplyEndpointSettings(std::string_view text, EndpointTable& table,
                                                   SettingSource source = SettingSource::Person);

// One message for all problems of one file, or "" when there are none. It
// says, for each key a bad line names, which host the key ends up with.
std::string DescribeSettingsProblems(std::string_view file, const std::vector<SettingsProblem>& problems);

// Reads the settings file at `path` into the table and returns the message for
// its problems, or "". A missing file is normal and gives no message. Only a
// regular file is read, without ever waiting on it; one that is not, that is
// too large or that cannot be read leaves every key its built-in host.
std::string LoadEndpointSettings(const std::string& path, EndpointTable& table,
                                 SettingSource source = SettingSource::Person);

}  // namespace nimbrel
