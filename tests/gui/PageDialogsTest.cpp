// A page's own alert, confirm and prompt: a box of ours that a person sees,
// never taken for a hang, gone with its page, and only a few in a row.

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "HostilePageFixture.h"

namespace nimbrel::testing {
namespace {

// The page's own boxes now on screen.
std::vector<GtkWindow*> PageBoxes() {
    std::vector<GtkWindow*> boxes;
    GListModel* toplevels = gtk_window_get_toplevels();  // owned by GTK
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
        g_autoptr(GObject) window = G_OBJECT(g_list_model_get_item(toplevels, i));
        const char* title = gtk_window_get_title(GTK_WINDOW(window));
        if (GTK_IS_MESSAGE_DIALOG(window) && gtk_widget_get_visible(GTK_WIDGET(window)) && title &&
            g_str_has_prefix(title, "Message from "))
            boxes.push_back(GTK_WINDOW(window));
    }
    return boxes;
}

std::string BoxText(GtkWindow* box) {
    g_autofree char* text = nullptr;
    g_object_get(box, "text", &text, nullptr);
    return text ? text : "";
}

constexpr const char* AlertPage =
    "<title>Warned</title><script>alert('Tornado warning for your county'); document.title = 'Read';</script>";

class PageDialogsTest : public HostilePageFixture {
protected:
    void TearDown() override {
        HostilePageFixture::TearDown();
        EXPECT_TRUE(PageBoxes().empty()) << "a page's box outlived the window";
    }
};

// An alert is a page waiting for its reader, not a hung page: it stays, in a
// box of ours titled with the page's host, and nothing reloads the page.
TEST_F(PageDialogsTest, AlertIsShownAndNotTakenForAHang) {
    server.On("/static/links/", LoopbackServer::Page(AlertPage));
    Choose("av1");
    ASSERT_TRUE(RunUntil([] { return PageBoxes().size() == 1; })) << "no box";
    GtkWindow* box = PageBoxes().front();
    EXPECT_EQ(BoxText(box), "Tornado warning for your county");
    EXPECT_EQ(std::string(gtk_window_get_title(box)), "Message from 127.0.0.1");
    EXPECT_EQ(gtk_window_get_transient_for(box), gtkWindow_);
    RunFor(15s);  // three times what a hung page gets
    EXPECT_EQ(server.Count("/static/links/"), 1) << "the page was loaded again";
    EXPECT_EQ(PageBoxes().size(), 1u);
    Answer(PageBoxes().front(), GTK_RESPONSE_OK);
    EXPECT_TRUE(RunUntil([&] { return Evaluate("document.title") == "Read"; })) << "the page did not go on";
    EXPECT_EQ(OwnPagePart("reason"), "");
    EXPECT_TRUE(PageBoxes().empty());
}

// A person sees the box over the window, with the keyboard, and answers it
// with a key; the page goes on and the window takes the next choice.
TEST_F(PageDialogsTest, AlertBoxIsSeenOnTopAndAnsweredWithAKey) {
    server.On("/static/links/", LoopbackServer::Page(AlertPage));
    x11::PointerToCorner();
    Choose("av1");
    std::vector<x11::WindowId> boxes;
    ASSERT_TRUE(RunUntil([&] { return (boxes = x11::WindowsNamed("Message from 127.0.0.1")).size() == 1; }))
        << "no box on the display";
    ASSERT_TRUE(RunUntil([&] { return x11::IsSeenOnTop(boxes.front()); })) << "the box is not seen on top";
    x11::Type({"Return"});
    EXPECT_TRUE(RunUntil([] { return PageBoxes().empty(); })) << "the key did not answer the box";
    EXPECT_TRUE(RunUntil([&] { return Evaluate("document.title") == "Read"; })) << "the page did not go on";
    Choose("av2");
    EXPECT_TRUE(WaitForPage(server.Uri("/std_brief/")));
}

// A box goes with the page that opened it, answered Cancel.
enum class Leaving { Choice, ReLoad, IdleRefresh };

struct LeavingCase {
    const char* Name;
    const char* Script;
    Leaving How;
    const char* Next;  // the path asked for next
};

const LeavingCase LeavingCases[] = {
    {"AlertAndAChoice", "alert('Warned')", Leaving::Choice, "/std_brief/"},
    {"ConfirmAndReLoad", "confirm('Stay?')", Leaving::ReLoad, "/static/links/"},
    {"PromptAndTheIdleRefresh", "prompt('Your county?', 'Here')", Leaving::IdleRefresh, "/static/links/"},
};

class BoxGoesWithItsPageTest : public PageDialogsTest, public ::testing::WithParamInterface<LeavingCase> {};

TEST_P(BoxGoesWithItsPageTest, ClosedWhenThePageGoes) {
    const LeavingCase& row = GetParam();
    server.On("/static/links/",
              LoopbackServer::Page(std::string("<title>Asking</title><script>") + row.Script + "</script>"));
    Choose("av1");
    ASSERT_TRUE(RunUntil([] { return PageBoxes().size() == 1; })) << "no box";
    GtkWindow* box = PageBoxes().front();
    g_object_add_weak_pointer(G_OBJECT(box), reinterpret_cast<gpointer*>(&box));
    const int before = server.Count(row.Next);
    switch (row.How) {
    case Leaving::Choice: Choose("av2"); break;
    case Leaving::ReLoad: Activate("reload"); break;
    case Leaving::IdleRefresh: TickToTheIdleRefresh(); break;
    }
    EXPECT_TRUE(server.WaitForRequest(row.Next, before, 5s)) << "the page's box kept the view from going on";
    EXPECT_TRUE(RunUntil([&] { return box == nullptr; }, 5s)) << "the box outlived its page";
    if (box) g_object_remove_weak_pointer(G_OBJECT(box), reinterpret_cast<gpointer*>(&box));
    // A page loaded again asks again, in a box of its own.
    if (std::string(row.Next) == "/static/links/")
        EXPECT_TRUE(RunUntil([] { return PageBoxes().size() == 1; }));
    else
        EXPECT_TRUE(WaitForPage(server.Uri(row.Next)));
    EXPECT_EQ(OwnPagePart("reason"), "") << "taken for a hang";
}

INSTANTIATE_TEST_SUITE_P(Cases, BoxGoesWithItsPageTest, ::testing::ValuesIn(LeavingCases),
                         [](const auto& instance) { return std::string(instance.param.Name); });

// A page that opens box after box gets a few, answered or not; the rest are
// answered Cancel unseen, and the window takes the next choice.
TEST_F(PageDialogsTest, LoopOfBoxesIsCutAfterAFew) {
    server.On("/static/links/", LoopbackServer::Page(
        "<title>Nagging</title><script>let n = 0;"
        "function again() { n++; confirm('Box ' + n); document.title = 'Asked ' + n; setTimeout(again, 10); }"
        "again();</script>"));
    Choose("av1");
    std::set<std::string> seen;
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < until) {
        RunFor(200ms);
        for (GtkWindow* box : PageBoxes()) {
            seen.insert(BoxText(box));
            Answer(box, GTK_RESPONSE_OK);  // a person reads each and answers
        }
    }
    EXPECT_EQ(seen, (std::set<std::string>{"Box 1", "Box 2", "Box 3"}));
    Choose("av2");
    EXPECT_TRUE(WaitForPage(server.Uri("/std_brief/")));
    EXPECT_TRUE(PageBoxes().empty());
}

}  // namespace
}  // namespace nimbrel::testing
