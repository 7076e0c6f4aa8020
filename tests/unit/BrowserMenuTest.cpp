#include <gtest/gtest.h>

#include "BrowserMenu.h"
#include "Fakes.h"

namespace nimbrel {
namespace {

TEST(BrowserMenu, ItemsInOrderWithExactCaptions) {
    const std::pair<const char*, const char*> expected[] = {
        {"br1", "Go"}, {"MnuRefresh", "ReLoad"}, {"br2", "Back"}, {"br3", "Forward"},
        {"br4", "Stop"}, {"br5", "Search"}, {"br7", "About"},
    };
    const auto items = BrowserMenu();
    ASSERT_EQ(items.size(), std::size(expected));
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].Name, expected[i].first);
        EXPECT_EQ(items[i].Caption, expected[i].second);
    }
    EXPECT_EQ(BrowserMenuName, "bro");
    EXPECT_EQ(BrowserMenuCaption, "Browser");
}

TEST(BrowserMenu, EachCommandReachesItsWebViewMethod) {
    struct Case {
        BrowserCommand Command;
        std::vector<std::string> Calls;
    };
    const Case cases[] = {
        {BrowserCommand::Go, {"GoHome"}},       {BrowserCommand::ReLoad, {"Refresh"}},
        {BrowserCommand::Back, {"GoBack"}},     {BrowserCommand::Forward, {"GoForward"}},
        {BrowserCommand::Stop, {"Stop"}},       {BrowserCommand::Search, {"GoSearch"}},
        {BrowserCommand::About, {}},
    };
    for (const auto& c : cases) {
        testing::FakeWebView view;
        testing::FakeNotifier messages;
        IdleWatchdog watchdog("/w");
        for (int i = 0; i < 42; ++i) watchdog.Tick();
        RunBrowserCommand(c.Command, view, watchdog, messages);
        EXPECT_EQ(view.Calls, c.Calls);
        EXPECT_TRUE(view.Navigations.empty());
        // Only ReLoad touches the idle count; downloads reset it otherwise.
        EXPECT_EQ(watchdog.IdleSeconds, c.Command == BrowserCommand::ReLoad ? 0 : 42);
        EXPECT_EQ(messages.Messages.size(), c.Command == BrowserCommand::About ? 1u : 0u);
    }
}

TEST(BrowserMenu, AboutNamesTheFixedVersionAndTheMaker) {
    testing::FakeWebView view;
    testing::FakeNotifier messages;
    IdleWatchdog watchdog("/w");
    RunBrowserCommand(BrowserCommand::About, view, watchdog, messages);
    ASSERT_EQ(messages.Messages.size(), 1u);
    const std::string& about = messages.Messages[0];
    EXPECT_NE(about.find("Nimbrel 1.5\n"), std::string::npos);
    EXPECT_EQ(about.find("1.5.0"), std::string::npos);
    EXPECT_NE(about.find("Nimbrel developers"), std::string::npos);
    EXPECT_NE(about.find("public services that publish them"), std::string::npos);
}

}  // namespace
}  // namespace nimbrel
