// Find in the page, in the real window: the bar takes no space while it is
// closed, an entry that matches nothing is marked as GTK marks an error and
// says so beside it, and
// closing takes the marks away. The keys themselves are typed in KeysTest.

#include <signal.h>
#include <unistd.h>

#include <iostream>

#include "Processes.h"
#include "Texts.h"
#include "WindowFixture.h"

namespace nimbrel::testing {
namespace {

GtkWidget* FindWidget(GtkWidget* root, GType type) {
    if (G_TYPE_CHECK_INSTANCE_TYPE(root, type)) return root;
    for (GtkWidget* child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child))
        if (GtkWidget* found = FindWidget(child, type)) return found;
    return nullptr;
}

class FindBarTest : public WindowTest {
protected:
    void SetUp() override {
        server.On("/", LoopbackServer::Page("<!DOCTYPE html><title>Find</title><p>Weather WARNINGS for today</p>"));
        WindowTest::SetUp();
    }
    // What the labels shown beside the entry say, one after the other.
    std::string Said() const {
        std::string said;
        for (GtkWidget* label = gtk_widget_get_next_sibling(Entry()); label; label = gtk_widget_get_next_sibling(label))
            if (GTK_IS_LABEL(label) && gtk_widget_get_visible(label))
                said += std::string(said.empty() ? "" : " ") + gtk_label_get_text(GTK_LABEL(label));
        return said;
    }
    GtkWidget* Bar() const { return FindWidget(GTK_WIDGET(gtkWindow_), GTK_TYPE_SEARCH_BAR); }
    GtkWidget* Entry() const { return FindWidget(GTK_WIDGET(gtkWindow_), GTK_TYPE_SEARCH_ENTRY); }
    bool Open() const { return gtk_search_bar_get_search_mode(GTK_SEARCH_BAR(Bar())); }
    // Marked as an error, and said in words beside the entry, not by colour alone.
    bool MarkedNoMatch() const {
        const bool marked = gtk_widget_has_css_class(Entry(), "error");
        EXPECT_EQ(marked, NoMatchShown()) << "the colour and the words disagree";
        return marked;
    }
    bool NoMatchShown() const {
        for (GtkWidget* label = gtk_widget_get_next_sibling(Entry()); label; label = gtk_widget_get_next_sibling(label))
            if (GTK_IS_LABEL(label) && gtk_widget_get_mapped(label))
                return std::string(gtk_label_get_text(GTK_LABEL(label))) == "No match";
        return false;
    }
    std::string Selected() { return Evaluate("String(getSelection())"); }
    // The window's keyboard focus is `widget` or inside it.
    bool HasFocus(GtkWidget* widget) const {
        GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(gtkWindow_));
        return focus && (focus == widget || gtk_widget_is_ancestor(focus, widget));
    }
};

TEST_F(FindBarTest, MarksNoMatchAndClosesWithItsMarks) {
    ASSERT_NE(Bar(), nullptr);
    ASSERT_NE(Entry(), nullptr);
    EXPECT_FALSE(Open());
    EXPECT_FALSE(gtk_widget_get_mapped(Entry())) << "the closed bar takes space";

    Activate("find");
    EXPECT_TRUE(RunUntil([&] { return Open() && HasFocus(Entry()); })) << "the entry has no focus";

    gtk_editable_set_text(GTK_EDITABLE(Entry()), "warnings");
    EXPECT_TRUE(RunUntil([&] { return Selected() == "WARNINGS"; })) << "selected: " << Selected();
    EXPECT_FALSE(MarkedNoMatch());

    gtk_editable_set_text(GTK_EDITABLE(Entry()), "hurricane");
    EXPECT_TRUE(RunUntil([&] { return MarkedNoMatch(); })) << "no match, and nothing says so";

    // Back to a word the page holds: the mark goes; the next match wraps to it.
    gtk_editable_set_text(GTK_EDITABLE(Entry()), "Weather");
    EXPECT_TRUE(RunUntil([&] { return !MarkedNoMatch() && Selected() == "Weather"; })) << "selected: " << Selected();
    Activate("find-next");
    RunFor(300ms);
    EXPECT_EQ(Selected(), "Weather");
    EXPECT_FALSE(MarkedNoMatch());

    gtk_search_bar_set_search_mode(GTK_SEARCH_BAR(Bar()), FALSE);
    EXPECT_TRUE(RunUntil([&] { return !gtk_widget_get_mapped(Entry()); })) << "the bar stays";
    EXPECT_TRUE(RunUntil([&] { return HasFocus(GTK_WIDGET(View())); })) << "the page has no keys again";
}

// A page of 400 000 matches, chosen by a person who then finds in it: the
// page stays in its process and is not loaded again, the first match is
// chosen, and the bar says that there are more than it marked.
class FindOnAHugePageTest : public FindBarTest {};

TEST_F(FindOnAHugePageTest, ManyMatchesKeepThePageAndSaySoBesideTheEntry) {
    std::string page = "<!DOCTYPE html><title>Many</title><h1>Many</h1><p>";
    for (int i = 0; i < 400000; ++i) page += "a ";
    server.On("/static/links/", LoopbackServer::Page(page));
    Choose("av1");
    ASSERT_TRUE(WaitForPage(server.Uri("/static/links/"), 30s));
    const auto processes = ProcessorTimeBelow(::getpid(), "WebKitWebProces");
    ASSERT_FALSE(processes.empty());

    Activate("find");
    ASSERT_TRUE(RunUntil([&] { return Open(); }));
    const auto asked = std::chrono::steady_clock::now();
    gtk_editable_set_text(GTK_EDITABLE(Entry()), "a");
    EXPECT_TRUE(RunUntil([&] { return !Said().empty(); }, 20s)) << "nothing says that there are more matches";
    std::cout << "the bar said so after " << std::chrono::duration_cast<std::chrono::milliseconds>(
                                                 std::chrono::steady_clock::now() - asked).count() << " ms\n";
    EXPECT_EQ(Said(), texts::MoreMatchesThanMarked);
    // Long enough for a page that does not answer to be taken for hung and ended.
    RunFor(10s);
    EXPECT_EQ(server.Count("/static/links/"), 1) << "the page was loaded again";
    EXPECT_EQ(CurrentUri(), server.Uri("/static/links/"));
    for (const auto& [process, used] : processes) EXPECT_EQ(::kill(process, 0), 0) << "the page's process was ended";
    EXPECT_FALSE(MarkedNoMatch());
    EXPECT_EQ(Selected(), "a");
    EXPECT_EQ(Said(), texts::MoreMatchesThanMarked);

    // A word with a few matches says nothing beside the entry.
    gtk_editable_set_text(GTK_EDITABLE(Entry()), "many");
    EXPECT_TRUE(RunUntil([&] { return Selected() == "Many"; })) << "selected: " << Selected();
    EXPECT_EQ(Said(), "");
    EXPECT_FALSE(MarkedNoMatch());
}

}  // namespace
}  // namespace nimbrel::testing
