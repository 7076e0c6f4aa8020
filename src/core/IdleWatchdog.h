#pragma once

#include <cstdint>
#include <string>

namespace nimbrel {

// Counts the seconds since the web view last began a download and says when
// the page should be reloaded: at 300, or at 150 while the local warnings page
// is shown. Both are equalities, so a title that arrives late waits for 300.
class IdleWatchdog {
public:
    static constexpr std::int16_t RefreshSeconds = 300;
    static constexpr std::int16_t WarningsRefreshSeconds = 150;

    explicit IdleWatchdog(std::string warningsPagePath) : warningsPagePath_(std::move(warningsPagePath)) {}

    void ResetIdle() { IdleSeconds = 0; }
    void DownloadBegin() { ResetIdle(); }
    void TitleChange(std::string title) { LastTitle = std::move(title); }

    // One timer tick. True means: reload now; the count has started again.
    bool Tick() {
        ++IdleSeconds;
        const bool onWarningsPage = LastTitle == warningsPagePath_;
        if ((onWarningsPage && IdleSeconds == WarningsRefreshSeconds) || IdleSeconds == RefreshSeconds) {
            ResetIdle();
            return true;
        }
        return false;
    }

    std::int16_t IdleSeconds = 0;
    std::string LastTitle;

private:
    std::string warningsPagePath_;
};

}  // namespace nimbrel
