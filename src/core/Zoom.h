#pragma once

#include <string>

namespace nimbrel {

// The steps other browsers zoom by.
inline constexpr double ZoomLevels[] = {0.3, 0.5, 0.67, 0.8, 0.9, 1.0, 1.1, 1.2, 1.33, 1.5, 1.7, 2.0, 2.4, 3.0};

// The zoom level one step in `direction` (+1 larger, -1 smaller) from
// `level`; the level itself at either end of the steps.
double NextZoomLevel(double level, int direction);

// A level read back from a file, within the steps' range; the normal size
// for anything that is no number.
double KeptZoomLevel(double level);

// The level as a person reads it: "125 %".
std::string ZoomPercent(double level);

}  // namespace nimbrel
