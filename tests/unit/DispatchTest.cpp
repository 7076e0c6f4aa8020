#include <gtest/gtest.h>

#include "Dispatch.h"
#include "Fakes.h"
#include "ImagePage.h"
#include "ScratchDirectory.h"
#include "Texts.h"

namespace nimbrel {
namespace {

using testing::FakeNotifier;
using testing::FakeWebView;

// Every kind against every policy it can carry, with the web view starting
// or refusing the navigation.
TEST(ChooseEntry, KindAndPolicyMatrix) {
    struct Case {
        const char* Entry;
        bool Refuse;
        const char* Message;  // nullptr: no message at all
    };
    const Case cases[] = {
        {"MnuWeatherWarnings", false, nullptr},
        {"MnuWeatherWarnings", true, "Not connected to the Internet"},
        {"av3", false, nullptr},
        {"av3", true, nullptr},  // Quiet
        {"eth1", true, nullptr},
        {"ss6", false, nullptr},
        {"ss6", true, "no network here"},  // Unguarded: the web view's own words
        {"MnuDroughtWatch", false, nullptr},
        {"MnuDroughtWatch", true, "no network here"},
        {"MnuSatellite", false, nullptr},
        {"MnuSatellite", true, "There was an Error writing To the output file: no network here"},
    };
    const EndpointTable endpoints;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Entry) + (c.Refuse ? " refused" : " started"));
        const testing::ScratchDirectory dir;
        ImagePageFile page(dir.Path());
        FakeWebView view;
        FakeNotifier messages;
        if (c.Refuse) view.RefuseWith = "no network here";
        const CatalogueEntry& entry = *FindEntry(c.Entry);
        ChooseEntry(entry, {endpoints, dir.Path(), page, view, messages});

        const std::string expected = entry.Kind == Kind::ImagePage ? (dir.Path() / "temp.htm").string()
                                                                   : AddressOf(entry, endpoints, dir.Path());
        EXPECT_EQ(view.Navigations, std::vector<std::string>{expected});
        EXPECT_TRUE(view.Calls.empty());
        if (c.Message) EXPECT_EQ(messages.Messages, std::vector<std::string>{c.Message});
        else EXPECT_TRUE(messages.Messages.empty());
    }
}

TEST(ChooseEntry, ImageEntriesGoThroughTheImagePageLinksDoNot) {
    const testing::ScratchDirectory dir;
    ImagePageFile page(dir.Path());
    const EndpointTable endpoints;
    FakeWebView view;
    FakeNotifier messages;
    ChooseEntry(*FindEntry("MnuNorthAmericaRadarSummary"), {endpoints, dir.Path(), page, view, messages});
    const auto pagePath = dir.Path() / "temp.htm";
    ASSERT_TRUE(std::filesystem::exists(pagePath));
    const auto written = std::filesystem::last_write_time(pagePath);

    // Links to bare images are shown as they are; the page stays as it was.
    for (const char* link : {"lta", "ss8", "ss9", "rad1", "rad3", "eth2"}) {
        ChooseEntry(*FindEntry(link), {endpoints, dir.Path(), page, view, messages});
        EXPECT_EQ(view.Navigations.back(), AddressOf(*FindEntry(link), endpoints, dir.Path())) << link;
    }
    EXPECT_EQ(std::filesystem::last_write_time(pagePath), written);
    EXPECT_TRUE(messages.Messages.empty());
}

TEST(ChooseEntry, SameEntryTwiceNavigatesTwice) {
    const testing::ScratchDirectory dir;
    ImagePageFile page(dir.Path());
    const EndpointTable endpoints;
    FakeWebView view;
    FakeNotifier messages;
    for (int i = 0; i < 2; ++i) ChooseEntry(*FindEntry("w3"), {endpoints, dir.Path(), page, view, messages});
    EXPECT_EQ(view.Navigations,
              (std::vector<std::string>{"cneos.jpl.nasa.gov/program/neo.html", "cneos.jpl.nasa.gov/program/neo.html"}));
}

TEST(ChooseEntry, MissingLocalPageIsNotLookedFor) {
    const testing::ScratchDirectory dir;  // holds no local pages
    ImagePageFile page(dir.Path());
    const EndpointTable endpoints;
    FakeWebView view;
    FakeNotifier messages;
    ChooseEntry(*FindEntry("MnuCurrentwaterresourcesconditions"), {endpoints, dir.Path(), page, view, messages});
    EXPECT_EQ(view.Navigations, std::vector<std::string>{(dir.Path() / "WaterWatch.htm").string()});
    EXPECT_TRUE(messages.Messages.empty());
}

}  // namespace
}  // namespace nimbrel
