#include "Zoom.h"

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

}  // namespace nimbrel
