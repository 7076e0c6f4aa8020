#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Zoom.h"

namespace nimbrel {
namespace {

TEST(KeptZoomLevel, ALevelReadBackStaysWithinTheSteps) {
    struct Case {
        const char* Meaning;
        double Read;
        double Kept;
    };
    const Case cases[] = {
        {"a step", 1.2, 1.2},
        {"between steps, as a person left it", 1.25, 1.25},
        {"above the largest step", 40.0, 3.0},
        {"below the smallest step", 0.01, 0.3},
        {"zero", 0.0, 0.3},
        {"negative", -2.0, 0.3},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), 1.0},
        {"infinite", std::numeric_limits<double>::infinity(), 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Meaning);
        EXPECT_DOUBLE_EQ(KeptZoomLevel(c.Read), c.Kept);
    }
}

TEST(ZoomPercent, ReadsAsAPersonReadsIt) {
    struct Case {
        double Level;
        const char* Text;
    };
    const Case cases[] = {{1.0, "100 %"}, {1.25, "125 %"}, {1.33, "133 %"}, {0.67, "67 %"}, {0.3, "30 %"}, {3.0, "300 %"}};
    for (const Case& c : cases) EXPECT_EQ(ZoomPercent(c.Level), c.Text) << c.Level;
}

// From any level, the steps lead back to one of their own.
TEST(NextZoomLevel, StepsFromALevelBetweenStepsToTheNextStep) {
    EXPECT_DOUBLE_EQ(NextZoomLevel(1.25, +1), 1.33);
    EXPECT_DOUBLE_EQ(NextZoomLevel(1.25, -1), 1.2);
    EXPECT_DOUBLE_EQ(NextZoomLevel(3.0, +1), 3.0);
    EXPECT_DOUBLE_EQ(NextZoomLevel(0.3, -1), 0.3);
}

}  // namespace
}  // namespace nimbrel
