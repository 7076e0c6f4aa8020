// The zoom steps a person goes through with Ctrl+plus and Ctrl+minus, and
// the level as it is kept and shown.

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "Zoom.h"

namespace nimbrel {
namespace {

TEST(ZoomTest, OneStepFromAnyLevel) {
    struct Case {
        double Level;
        int Direction;
        double Next;
    };
    const Case cases[] = {
        {1.0, +1, 1.1},    {1.0, -1, 0.9},    // the normal size
        {1.1, +1, 1.2},    {0.9, -1, 0.8},
        {3.0, +1, 3.0},    {0.3, -1, 0.3},    // the ends stay
        {3.0, -1, 2.4},    {0.3, +1, 0.5},
        {1.05, +1, 1.1},   {1.05, -1, 1.0},   // between steps: the next one either way
        {5.0, +1, 5.0},    {5.0, -1, 3.0},    // beyond the steps: back onto them, never further out
        {0.1, -1, 0.1},    {0.1, +1, 0.3},
        // A level that comes back from the engine a little off its step is that step.
        {0.67 - 1e-9, +1, 0.8}, {0.67 + 1e-9, -1, 0.5},
        {1.1 + 1e-9, +1, 1.2},  {1.1 - 1e-9, -1, 1.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(NextZoomLevel(c.Level, c.Direction), c.Next) << c.Level << " by " << c.Direction;
}

// From the normal size, step after step to either end, where the steps stop.
TEST(ZoomTest, StepsVisitEveryLevelInTurn) {
    const auto walk = [](int direction) {
        std::vector<double> levels{1.0};
        for (int i = 0; i < 30; ++i) {
            const double next = NextZoomLevel(levels.back(), direction);
            if (next == levels.back()) break;
            levels.push_back(next);
        }
        return levels;
    };
    EXPECT_EQ(walk(+1), (std::vector<double>{1.0, 1.1, 1.2, 1.33, 1.5, 1.7, 2.0, 2.4, 3.0}));
    EXPECT_EQ(walk(-1), (std::vector<double>{1.0, 0.9, 0.8, 0.67, 0.5, 0.3}));
}

TEST(ZoomTest, ALevelReadBackStaysWithinTheSteps) {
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

TEST(ZoomTest, ALevelReadsAsAPersonReadsIt) {
    struct Case {
        double Level;
        const char* Text;
    };
    const Case cases[] = {{1.0, "100 %"}, {1.25, "125 %"}, {1.33, "133 %"}, {0.67, "67 %"}, {0.3, "30 %"}, {3.0, "300 %"}};
    for (const Case& c : cases) EXPECT_EQ(ZoomPercent(c.Level), c.Text) << c.Level;
}

}  // namespace
}  // namespace nimbrel
