#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nimbrel {

// How long ago something was, in a person's words: the nearest minute, hour
// or day ("5 minutes ago" from 4 min 30 s to 5 min 29 s), "less than a
// minute ago" for the first minute. A time in the future reads as now.
std::string TimeAgo(std::int64_t seconds);

// The age in seconds at which TimeAgo next says something else.
std::int64_t NextTimeAgoChange(std::int64_t seconds);

// Each text TimeAgo gives from the age `from` until the age `until`, with
// the age at which it begins (the first at `from`): what a page needs to
// keep its words true while it stands, without a clock of ours.
struct TimeAgoChange {
    std::int64_t At;
    std::string Text;
};
std::vector<TimeAgoChange> TimeAgoChanges(std::int64_t from, std::int64_t until);

}  // namespace nimbrel
