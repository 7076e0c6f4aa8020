#include <gtest/gtest.h>

#include <map>

#include "BrowserMenu.h"
#include "Fakes.h"
#include "IdleWatchdog.h"

namespace nimbrel {
namespace {

constexpr const char* WarningsPath = "/opt/nimbrel/WeatherWarnings.htm";

// A run of ticks with events before given ticks; the ticks at which the page
// was reloaded come back.
struct Event {
    enum { DownloadBegin, NewTitle, ReLoad } What;
    std::string Text = {};
};

std::vector<int> RefreshTicks(int ticks, const std::multimap<int, Event>& before) {
    IdleWatchdog watchdog(WarningsPath);
    testing::FakeWebView view;
    testing::FakeNotifier messages;
    std::vector<int> refreshes;
    for (int tick = 1; tick <= ticks; ++tick) {
        const auto [first, last] = before.equal_range(tick);
        for (auto it = first; it != last; ++it) {
            switch (it->second.What) {
            case Event::DownloadBegin: watchdog.DownloadBegin(); break;
            case Event::NewTitle: watchdog.TitleChange(it->second.Text); break;
            case Event::ReLoad: RunBrowserCommand(BrowserCommand::ReLoad, view, watchdog, messages); break;
            }
        }
        if (watchdog.Tick()) refreshes.push_back(tick);
        EXPECT_GE(watchdog.IdleSeconds, 0);
        EXPECT_LT(watchdog.IdleSeconds, 300);
    }
    return refreshes;
}

TEST(IdleWatchdog, RefreshSequences) {
    struct Case {
        const char* Name;
        int Ticks;
        std::multimap<int, Event> Before;
        std::vector<int> Refreshes;
    };
    const Case cases[] = {
        {"undisturbed: every 300 ticks", 900, {}, {300, 600, 900}},
        {"download at 299 postpones to 300 after it", 700, {{300, {Event::DownloadBegin}}}, {599}},
        {"download at 1 changes nothing visible", 300, {{1, {Event::DownloadBegin}}}, {300}},
        {"warnings page: every 150 ticks", 450, {{1, {Event::NewTitle, WarningsPath}}}, {150, 300, 450}},
        {"warnings path in other letter case", 300, {{1, {Event::NewTitle, "/opt/nimbrel/weatherwarnings.htm"}}}, {300}},
        {"warnings path with a file: scheme", 300, {{1, {Event::NewTitle, "file:///opt/nimbrel/WeatherWarnings.htm"}}}, {300}},
        {"warnings title after 150 waits for 300", 300, {{160, {Event::NewTitle, WarningsPath}}}, {300}},
        {"title alone does not reset", 300, {{299, {Event::NewTitle, "http://a/b.gif"}}}, {300}},
        {"leaving the warnings page before 150", 300,
         {{1, {Event::NewTitle, WarningsPath}}, {100, {Event::NewTitle, "Home"}}}, {300}},
        {"ReLoad at 299 restarts the count", 700, {{300, {Event::ReLoad}}}, {599}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(RefreshTicks(c.Ticks, c.Before), c.Refreshes);
    }
}

TEST(IdleWatchdog, TitleIsStoredExactly) {
    IdleWatchdog watchdog(WarningsPath);
    watchdog.TitleChange(" Title with blanks \u00f1 ");
    EXPECT_EQ(watchdog.LastTitle, " Title with blanks \u00f1 ");
    EXPECT_EQ(watchdog.IdleSeconds, 0);
}

}  // namespace
}  // namespace nimbrel
