#pragma once

#include <algorithm>
#include <cstdint>

namespace nimbrel {

// When to look again at how much memory a page's process holds. A page can
// grow its process by gigabytes a second, in a script that never yields, so
// the next look comes before a page growing at `FastestGrowth` could pass
// the limit: soon when the process is near it, seldom while it holds
// little, which is what a page holds nearly always.
class MemoryWatch {
public:
    static constexpr double FastestGrowth = 8.0 * (1ull << 30);  // bytes a second
    static constexpr double SoonestLook = 0.02;                  // seconds
    static constexpr double LatestLook = 1.0;

    explicit constexpr MemoryWatch(std::uint64_t limit) : limit_(limit) {}

    constexpr bool TooMuch(std::uint64_t held) const { return held >= limit_; }

    // Seconds until the next look, when the process holds `held` bytes now.
    constexpr double NextLook(std::uint64_t held) const {
        const double room = held >= limit_ ? 0.0 : static_cast<double>(limit_ - held);
        return std::clamp(room / FastestGrowth, SoonestLook, LatestLook);
    }

private:
    std::uint64_t limit_;
};

}  // namespace nimbrel
