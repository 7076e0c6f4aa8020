#pragma once

#include <algorithm>
#include <deque>
#include <map>
#include <utility>

namespace nimbrel {

// Whether the processes of a page have kept the processor busy for a
// minute while nobody used the window: on average more than half a core
// over the last `WindowSeconds`, with no use of the window in that time.
// Readings give each process's processor time so far; only what a process
// used between two readings counts, so processes may come and go.
class RunawayWatch {
public:
    static constexpr double WindowSeconds = 60;
    static constexpr double BusyShare = 0.5;  // of one core

    // At `now` (seconds, any steady clock) the processes had used this much
    // processor time (seconds), by process id.
    void Reading(double now, const std::map<int, double>& usedByProcess) {
        for (const auto& [process, used] : usedByProcess) {
            const auto before = last_.find(process);
            if (before != last_.end()) used_ += std::max(0.0, used - before->second);
        }
        last_ = usedByProcess;
        readings_.emplace_back(now, used_);
        // Keep the newest reading that is a whole window old, and none older.
        while (readings_.size() > 2 && readings_[1].first <= now - WindowSeconds) readings_.pop_front();
    }

    // The window was used at `now`: the minute starts again.
    void PersonUsed(double now) {
        readings_.clear();
        readings_.emplace_back(now, used_);
    }

    // Nothing counts from before: the page is new or was ended.
    void Forget() {
        readings_.clear();
        last_.clear();
    }

    bool Runaway() const {
        if (readings_.size() < 2) return false;
        const auto& [since, usedThen] = readings_.front();
        const auto& [now, usedNow] = readings_.back();
        const double span = now - since;
        return span >= WindowSeconds && (usedNow - usedThen) > BusyShare * span;
    }

private:
    std::map<int, double> last_;
    double used_ = 0;                               // by every process, since the watch began
    std::deque<std::pair<double, double>> readings_;  // (time, used_)
};

}  // namespace nimbrel
