#include "TimeAgo.h"

#include <algorithm>

namespace nimbrel {
namespace {

constexpr std::int64_t Minute = 60, Hour = 60 * Minute, Day = 24 * Hour;

std::string Count(std::int64_t n, const char* one, const char* many) {
    return (n == 1 ? std::string(one) : std::to_string(n) + " " + many) + " ago";
}

}  // namespace

// A unit is used from its half past (59.5 minutes is "an hour ago"), and each
// count from the half before it, so that the words never lag by more than half.
std::string TimeAgo(std::int64_t seconds) {
    seconds = std::max<std::int64_t>(0, seconds);
    if (seconds < Minute) return "less than a minute ago";
    if (seconds < Hour - Minute / 2) return Count((seconds + Minute / 2) / Minute, "a minute", "minutes");
    if (seconds < Day - Hour / 2) return Count((seconds + Hour / 2) / Hour, "an hour", "hours");
    return Count((seconds + Day / 2) / Day, "a day", "days");
}

std::int64_t NextTimeAgoChange(std::int64_t seconds) {
    seconds = std::max<std::int64_t>(0, seconds);
    if (seconds < Minute) return Minute;
    // The next half past of the unit in use, or the next unit's first.
    const auto next = [seconds](std::int64_t unit) { return ((seconds + unit / 2) / unit + 1) * unit - unit / 2; };
    if (seconds < Minute + Minute / 2) return Minute + Minute / 2;
    if (seconds < Hour - Minute / 2) return std::min(next(Minute), Hour - Minute / 2);
    if (seconds < Hour + Hour / 2) return Hour + Hour / 2;
    if (seconds < Day - Hour / 2) return std::min(next(Hour), Day - Hour / 2);
    if (seconds < Day + Day / 2) return Day + Day / 2;
    return next(Day);
}

std::vector<TimeAgoChange> TimeAgoChanges(std::int64_t from, std::int64_t until) {
    std::vector<TimeAgoChange> changes;
    from = std::max<std::int64_t>(0, from);
    for (std::int64_t at = from; at <= until; at = NextTimeAgoChange(at)) changes.push_back({at, TimeAgo(at)});
    return changes;
}

}  // namespace nimbrel
