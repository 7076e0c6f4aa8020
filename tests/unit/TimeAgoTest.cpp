// The failure page's "N minutes ago": the nearest count, and every change of
// the words while the page stands, so that a script can keep them true.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "TimeAgo.h"

namespace nimbrel {
namespace {

TEST(TimeAgoTest, TheNearestMinuteHourOrDay) {
    struct Case {
        std::int64_t Seconds;
        const char* Words;
    };
    const Case cases[] = {
        {-5, "less than a minute ago"},  // a clock set back
        {0, "less than a minute ago"},   {59, "less than a minute ago"},
        {60, "a minute ago"},            {89, "a minute ago"},
        {90, "2 minutes ago"},           {269, "4 minutes ago"},
        {270, "5 minutes ago"},          {299, "5 minutes ago"},  // 4 min 59 s
        {329, "5 minutes ago"},          {330, "6 minutes ago"},
        {3569, "59 minutes ago"},        {3570, "an hour ago"},
        {5399, "an hour ago"},           {5400, "2 hours ago"},
        {3 * 3600 - 1800, "3 hours ago"}, {84599, "23 hours ago"},
        {84600, "a day ago"},            {129599, "a day ago"},
        {129600, "2 days ago"},          {40 * 86400, "40 days ago"},
    };
    for (const auto& c : cases) EXPECT_EQ(TimeAgo(c.Seconds), c.Words) << c.Seconds << " s";
}

// The change is where the words change, and nowhere else: every second of
// the first two days checked against the words one second before.
TEST(TimeAgoTest, EachChangeComesWhereTheWordsChange) {
    std::int64_t next = NextTimeAgoChange(0);
    for (std::int64_t s = 1; s <= 2 * 86400 + 3600; ++s) {
        const bool changed = TimeAgo(s) != TimeAgo(s - 1);
        ASSERT_EQ(changed, s == next) << "at " << s << " s (" << TimeAgo(s) << ")";
        if (changed) next = NextTimeAgoChange(s);
        ASSERT_GT(next, s);
    }
}

TEST(TimeAgoTest, TheChangesFromAnAgeOn) {
    const auto changes = TimeAgoChanges(299, 3600);
    ASSERT_GE(changes.size(), 3u);
    EXPECT_EQ(changes[0].At, 299);
    EXPECT_EQ(changes[0].Text, "5 minutes ago");
    EXPECT_EQ(changes[1].At, 330);
    EXPECT_EQ(changes[1].Text, "6 minutes ago");
    EXPECT_EQ(changes.back().At, 3570);
    EXPECT_EQ(changes.back().Text, "an hour ago");
    for (std::size_t i = 1; i < changes.size(); ++i) {
        EXPECT_GT(changes[i].At, changes[i - 1].At);
        EXPECT_NE(changes[i].Text, changes[i - 1].Text);
        EXPECT_EQ(changes[i].Text, TimeAgo(changes[i].At));
    }
    // A page that stands for a month needs about a hundred of them.
    EXPECT_LT(TimeAgoChanges(0, 31 * 86400).size(), 150u);
}

}  // namespace
}  // namespace nimbrel
