#include <gtest/gtest.h>

#include "RunawayWatch.h"

namespace nimbrel {
namespace {

// Readings every five seconds of one process using `share` of a core, from 0 to `until`.
void Busy(RunawayWatch& watch, double share, double from, double until, int process = 7, double usedBefore = 0) {
    for (double t = from; t <= until; t += 5) watch.Reading(t, {{process, usedBefore + share * (t - from)}});
}

TEST(RunawayWatchTest, HalfACoreForAMinuteIsARunaway) {
    struct Row {
        const char* Name;
        double Share;
        double Until;
        bool Runaway;
    };
    const Row rows[] = {
        {"two cores for a minute", 2.0, 60, true},
        {"just over half a core", 0.55, 60, true},
        {"just under half a core", 0.45, 300, false},
        {"two cores, but not for a minute yet", 2.0, 55, false},
    };
    for (const Row& row : rows) {
        RunawayWatch watch;
        Busy(watch, row.Share, 0, row.Until);
        EXPECT_EQ(watch.Runaway(), row.Runaway) << row.Name;
    }
}

TEST(RunawayWatchTest, UseOfTheWindowStartsTheMinuteAgain) {
    RunawayWatch watch;
    Busy(watch, 2.0, 0, 50);
    watch.PersonUsed(52);
    Busy(watch, 2.0, 55, 110, 7, 110);
    EXPECT_FALSE(watch.Runaway());
    Busy(watch, 2.0, 115, 115, 7, 230);
    EXPECT_TRUE(watch.Runaway());
}

// A process that ends takes nothing with it; a new one counts from its first reading.
TEST(RunawayWatchTest, ProcessesComeAndGo) {
    RunawayWatch watch;
    Busy(watch, 1.0, 0, 30, 7, 1000);  // long-lived: its earlier time does not count
    EXPECT_FALSE(watch.Runaway());
    Busy(watch, 1.0, 35, 65, 8, 0);    // 7 ended; 8 starts and spins on
    EXPECT_TRUE(watch.Runaway());
    watch.Forget();
    Busy(watch, 0.0, 105, 200, 9, 5);
    EXPECT_FALSE(watch.Runaway());
}

}  // namespace
}  // namespace nimbrel
