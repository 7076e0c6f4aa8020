#include <gtest/gtest.h>

#include <cstdint>

#include "MemoryWatch.h"

namespace nimbrel {
namespace {

constexpr std::uint64_t GiB = 1ull << 30;
constexpr std::uint64_t Limit = 2 * GiB;

TEST(MemoryWatchTest, LooksSoonerTheNearerTheLimit) {
    const MemoryWatch watch(Limit);
    struct Row {
        const char* Name;
        std::uint64_t Held;
        double Seconds;
    };
    const Row rows[] = {
        {"a page at rest", 150ull << 20, (Limit - (150ull << 20)) / MemoryWatch::FastestGrowth},
        {"half the limit", GiB, GiB / MemoryWatch::FastestGrowth},
        {"just below it", Limit - (1ull << 20), MemoryWatch::SoonestLook},
        {"past it", 3 * GiB, MemoryWatch::SoonestLook},
    };
    for (const Row& row : rows) EXPECT_DOUBLE_EQ(watch.NextLook(row.Held), row.Seconds) << row.Name;
    // Never seldomer than once a second, whatever the limit.
    EXPECT_DOUBLE_EQ(MemoryWatch(100 * GiB).NextLook(0), MemoryWatch::LatestLook);
    EXPECT_FALSE(watch.TooMuch(Limit - 1));
    EXPECT_TRUE(watch.TooMuch(Limit));
}

// A page growing steadily from `start`, looked at as the watch says: what it
// holds at the look that finds too much.
double HeldWhenFound(double bytesASecond, double start = 150ull << 20) {
    const MemoryWatch watch(Limit);
    double now = 0;
    for (int look = 0; look < 100000; ++look) {
        const double held = start + bytesASecond * now;
        if (watch.TooMuch(static_cast<std::uint64_t>(held))) return held;
        now += watch.NextLook(static_cast<std::uint64_t>(held));
    }
    return -1;
}

TEST(MemoryWatchTest, APageIsFoundNearTheLimitWhateverItsSpeed) {
    // Up to the fastest growth, a page is found before it passes the limit
    // by more than it grows between two soonest looks.
    for (const double speed : {0.01, 0.5, 1.0, 3.0, 8.0}) {
        const double held = HeldWhenFound(speed * GiB);
        ASSERT_GT(held, 0) << speed << " GB/s never found";
        EXPECT_LE(held, Limit + speed * GiB * MemoryWatch::SoonestLook) << speed << " GB/s";
    }
}

}  // namespace
}  // namespace nimbrel
