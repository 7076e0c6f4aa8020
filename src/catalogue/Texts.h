#pragma once

#include <string_view>

// The fixed texts the program shows, word for word.
namespace nimbrel::texts {

inline constexpr std::string_view ApplicationTitle = "Nimbrel";
// The desktop's name for the program: its application, icon, desktop entry
// and metainfo id.
inline constexpr const char* ApplicationId = "org.nimbrel.Nimbrel";
inline constexpr std::string_view DesignCaption = "Nimbrel Ver.";
inline constexpr std::string_view NotConnected = "Not connected to the Internet";
inline constexpr std::string_view WriteError = "There was an Error writing To the output file: ";
inline constexpr std::string_view AboutVersion = "1.5";
inline constexpr std::string_view About =
    "Nimbrel 1.5\n"
    "\n"
    "A desk-side monitor of public weather, earth-science and space products.\n"
    "\n"
    "Copyright \u00a9 2026 the Nimbrel developers.\n"
    "Free software under the GNU General Public License, version 3 or later;\n"
    "it comes with no warranty.\n"
    "The products shown belong to the public services that publish them.";

// Files in the application directory.
inline constexpr std::string_view ImagePageFile = "temp.htm";
inline constexpr std::string_view WarningsPageFile = "WeatherWarnings.htm";

}  // namespace nimbrel::texts
