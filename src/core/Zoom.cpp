#include "Zoom.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace nimbrel {

double NextZoomLevel(double level, int direction) {
    constexpr double near = 0.005;
    if (direction > 0) {
        for (double step : ZoomLevels)
            if (step > level + near) return step;
        return level;
    }
    for (auto step = std::rbegin(ZoomLevels); step != std::rend(ZoomLevels); ++step)
        if (*step < level - near) return *step;
    return level;
}

double KeptZoomLevel(double level) {
    if (!std::isfinite(level)) return 1.0;
    return std::clamp(level, std::begin(ZoomLevels)[0], std::rbegin(ZoomLevels)[0]);
}

std::string ZoomPercent(double level) {
    return std::to_string(std::lround(level * 100)) + " %";
}

}  // namespace nimbrel
