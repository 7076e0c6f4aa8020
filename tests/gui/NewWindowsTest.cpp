// Pages that ask for another window: only a person's click opens anything,
// and then in the one view.

#include <gtest/gtest.h>

#include <algorithm>

#include "HostilePageFixture.h"

namespace nimbrel::testing {
namespace {

class NewWindowsTest : public HostilePageFixture {};

struct NewWindowCase {
    const char* Name;
    const char* Page;
    bool Clicked;
    bool Opens;  // in the one view
};

const NewWindowCase NewWindowCases[] = {
    {"BlankTargetLinkClicked",
     "<a target='_blank' href='/std_brief/' style='position:fixed;inset:0;display:block'>Briefing</a>", true, true},
    {"WindowOpenFromAClick",
     "<div onclick=\"window.open('/std_brief/', 'briefing', 'width=300')\" style='position:fixed;inset:0'>Go</div>", true,
     true},
    {"WindowOpenWithoutAClick", "<script>window.open('/std_brief/');</script><h1>Pop-up</h1>", false, false},
    {"WindowOpenOnATimer", "<script>setTimeout(() => window.open('/std_brief/'), 100);</script>", false, false},
    {"BlankTargetToALocalFileClicked",
     "<a target='_blank' href='file:///etc/hostname' style='position:fixed;inset:0;display:block'>Local</a>", true,
     false},
};

class NewWindowTest : public HostilePageFixture, public ::testing::WithParamInterface<NewWindowCase> {};

TEST_P(NewWindowTest, OpensInTheOneViewOnlyForAClick) {
    const NewWindowCase& row = GetParam();
    server.On("/links.html", LoopbackServer::Page(std::string("<title>Links</title>") + row.Page));
    Choose("ss5");
    ASSERT_TRUE(WaitForPage(server.Uri("/links.html")));
    if (row.Clicked) Click();
    if (row.Opens) {
        EXPECT_TRUE(WaitForPage(server.Uri("/std_brief/"))) << CurrentUri();
    } else {
        RunFor(2s);
        EXPECT_EQ(server.Count("/std_brief/"), 0);
        EXPECT_EQ(CurrentUri(), server.Uri("/links.html"));
    }
    EXPECT_EQ(Toplevels().size(), 1u) << "a second window";
    ExpectNothingWritten();
}

INSTANTIATE_TEST_SUITE_P(Cases, NewWindowTest, ::testing::ValuesIn(NewWindowCases),
                         [](const auto& instance) { return std::string(instance.param.Name); });

// The context menu of a link offers to open it, not to open it elsewhere.
TEST_F(NewWindowsTest, ContextMenuOffersNothingThatNeedsAnotherWindow) {
    server.On("/links.html", LoopbackServer::Page(
        "<title>Links</title><a href='/std_brief/' style='position:fixed;inset:0;display:block'>"
        "<img src='/a.gif' width=400 height=400></a>"));
    Choose("ss5");
    ASSERT_TRUE(WaitForPage(server.Uri("/links.html")));
    std::vector<WebKitContextMenuAction> offered;
    bool shown = false;
    struct Seen {
        std::vector<WebKitContextMenuAction>* Offered;
        bool* Shown;
    } seen{&offered, &shown};
    const gulong handler = g_signal_connect(View(), "context-menu",
        G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* menu, WebKitHitTestResult*, gpointer data) {
            auto* told = static_cast<Seen*>(data);
            for (GList* item = webkit_context_menu_get_items(menu); item; item = item->next)
                told->Offered->push_back(webkit_context_menu_item_get_stock_action(WEBKIT_CONTEXT_MENU_ITEM(item->data)));
            *told->Shown = true;
            return TRUE;  // seen; not shown
        }), &seen);
    Click(3);
    ASSERT_TRUE(RunUntil([&] { return shown; })) << "no context menu";
    g_signal_handler_disconnect(View(), handler);
    const auto has = [&](WebKitContextMenuAction action) {
        return std::find(offered.begin(), offered.end(), action) != offered.end();
    };
    EXPECT_TRUE(has(WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK));
    for (auto action : {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW, WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW,
                        WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW})
        EXPECT_FALSE(has(action)) << action;
}

}  // namespace
}  // namespace nimbrel::testing
