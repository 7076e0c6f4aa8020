// What a screen reader is told of the window, read from the accessibility
// bus as a reader reads it (pyatspi): one menu bar with a name, each menu by
// its caption, the Browser menu's items with their shortcuts, and, where
// GTK passes it on, the page itself.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <sstream>

#include "BrowserMenu.h"
#include "Catalogue.h"
#include "Display.h"
#include "Program.h"

namespace nimbrel::testing {
namespace {

struct AccessibleNode {
    int Depth = 0;
    std::string Role;
    std::string Name;
    std::string Description;
    std::string Text;
};

// The program's accessible tree, depth first.
std::vector<AccessibleNode> Tree(pid_t pid) {
    std::vector<AccessibleNode> nodes;
    std::istringstream lines(CommandOutput({NIMBREL_ACCESSIBLE_TREE, std::to_string(pid)}));
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        for (std::string field; std::getline(parts, field, '\t');) fields.push_back(field);
        fields.resize(6);
        nodes.push_back({std::atoi(fields[0].c_str()), fields[1], fields[2], fields[3], fields[5]});
    }
    return nodes;
}

// The nodes below nodes[index], down to `levels` below it.
std::vector<AccessibleNode> Below(const std::vector<AccessibleNode>& nodes, std::size_t index, int levels) {
    std::vector<AccessibleNode> below;
    for (std::size_t i = index + 1; i < nodes.size() && nodes[i].Depth > nodes[index].Depth; ++i)
        if (nodes[i].Depth <= nodes[index].Depth + levels) below.push_back(nodes[i]);
    return below;
}

std::optional<std::size_t> Find(const std::vector<AccessibleNode>& nodes, const std::string& role,
                                const std::string& name) {
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].Role == role && nodes[i].Name == name) return i;
    return std::nullopt;
}

// AT-SPI 2.46 (Debian 12) names a push button's role "push button", later
// ones "button".
bool IsButton(const AccessibleNode& node) { return node.Role == "push button" || node.Role == "button"; }

std::optional<std::size_t> FindButton(const std::vector<AccessibleNode>& nodes, const std::string& name) {
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (IsButton(nodes[i]) && nodes[i].Name == name) return i;
    return std::nullopt;
}

std::vector<std::string> Captions() {
    std::vector<std::string> captions;
    for (const TopMenu& menu : ProductMenus()) captions.emplace_back(menu.Caption);
    captions.emplace_back(BrowserMenuCaption);
    return captions;
}

class AccessibilityTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!OnWayland()) GTEST_SKIP() << "the X11 display of these tests runs without the accessibility bus";
        pid = program.Launch();
        ASSERT_TRUE(WaitUntilReadyForInput(pid, server)) << "the window never became ready";
    }
    void TearDown() override {
        if (pid > 0) Stop(pid);
    }

    LoopbackServer server;
    Installation program{server};
    pid_t pid = -1;
};

// One bar, named; in it one group for each of the sixteen menus, named by
// its caption and holding the caption's menu item.
TEST_F(AccessibilityTest, TheMenuBarIsOneNamedBarOfSixteenMenus) {
    const auto tree = Tree(pid);
    int bars = 0;
    for (const AccessibleNode& node : tree) {
        bars += node.Role == "menu bar";
        EXPECT_NE(node.Name, "GtkPopoverMenuBar") << "a widget's type name read as its name";
    }
    EXPECT_EQ(bars, 1);
    const auto bar = Find(tree, "menu bar", "Menu bar");
    ASSERT_TRUE(bar) << "no menu bar named \"Menu bar\"";
    std::vector<std::string> groups, items;
    for (const AccessibleNode& node : Below(tree, *bar, 2)) {
        if (node.Depth == tree[*bar].Depth + 1) groups.push_back(node.Name);
        if (node.Role == "menu item") items.push_back(node.Name);
    }
    EXPECT_EQ(groups, Captions());
    EXPECT_EQ(items, Captions());
}

// The open Browser menu is a menu named "Browser"; each item is read with
// its caption and, as its description, the shortcut shown beside it.
TEST_F(AccessibilityTest, TheBrowserMenuReadsEachItemWithItsShortcut) {
    x11::Type({"F10", "Left"});
    std::vector<AccessibleNode> tree;
    std::optional<std::size_t> menu;
    ASSERT_TRUE(RunUntil([&] {
        tree = Tree(pid);
        menu = Find(tree, "menu", "Browser");
        return menu.has_value();
    }, 15s)) << "no open menu named \"Browser\"";
    std::vector<std::pair<std::string, std::string>> items;
    for (const AccessibleNode& node : Below(tree, *menu, 100))
        if (node.Role == "menu item") items.emplace_back(node.Name, node.Description);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Go", "Alt+Home"}, {"ReLoad", "F5"},     {"Back", "Alt+Left"}, {"Forward", "Alt+Right"},
        {"Stop", "Escape"}, {"Search", "Ctrl+K"}, {"About", ""},
    };
    EXPECT_EQ(items, expected);
}

// The captions of a product menu's items as they stand in it: its entries
// and its submenus' rows, without the hidden ones.
std::vector<std::string> ItemCaptions(const TopMenu& menu) {
    std::vector<std::string> captions;
    for (const CatalogueEntry& row : menu.Rows)
        if (row.Level == 1 && !row.Hidden) captions.emplace_back(row.Caption);
    return captions;
}

// Every menu, opened in turn from the keyboard, reads each item by its
// caption: the fifteen product menus as the Browser menu.
TEST_F(AccessibilityTest, EveryMenuReadsEachItemByItsCaption) {
    const auto captions = Captions();
    for (int index = 0; index < static_cast<int>(captions.size()); ++index) {
        SCOPED_TRACE(captions[index]);
        x11::Type({index == 0 ? "F10" : "Right"});
        std::vector<AccessibleNode> tree;
        std::optional<std::size_t> menu;
        ASSERT_TRUE(RunUntil([&] {
            tree = Tree(pid);
            menu = Find(tree, "menu", captions[index]);
            return menu.has_value();
        }, 15s)) << "no open menu named \"" << captions[index] << "\"";
        std::vector<std::string> names;
        for (const AccessibleNode& node : Below(tree, *menu, 100))
            if (node.Role == "menu item") names.push_back(node.Name);
        std::vector<std::string> expected;
        if (index < static_cast<int>(ProductMenus().size())) {
            expected = ItemCaptions(ProductMenus()[index]);
        } else {
            for (const BrowserItem& item : BrowserMenu()) expected.emplace_back(item.Caption);
        }
        EXPECT_EQ(names, expected);
    }
    x11::Type({"Escape"});
}

// The find bar's entry and close button are read by what they do, and a
// search that finds nothing says so in words.
TEST_F(AccessibilityTest, TheFindBarReadsByWhatItDoes) {
    x11::Type({"Control_L+f"});
    std::vector<AccessibleNode> tree;
    ASSERT_TRUE(RunUntil([&] {
        tree = Tree(pid);
        return Find(tree, "entry", "Find in page").has_value();
    }, 15s)) << "no entry named \"Find in page\"";
    EXPECT_TRUE(FindButton(tree, "Close find bar")) << "no button named \"Close find bar\"";
    for (const AccessibleNode& node : tree) {
        EXPECT_NE(node.Name, "GtkSearchEntry");
        EXPECT_NE(node.Name, "GtkImage");
    }
    x11::Type({"z", "q", "x"});
    EXPECT_TRUE(RunUntil([&] {
        tree = Tree(pid);
        const auto entry = Find(tree, "entry", "Find in page");
        return entry && tree[*entry].Description == "No match" && Find(tree, "label", "No match");
    }, 15s)) << "a search that finds nothing does not say so";
    x11::Type({"Escape"});
}

// The message boxes' button (the About box's among them) reads "OK",
// without the mark of its access key.
TEST_F(AccessibilityTest, TheAboutBoxButtonReadsOK) {
    x11::Type({"F10", "Left", "Down", "Down", "Down", "Down", "Down", "Down", "Return"});
    std::vector<AccessibleNode> tree;
    std::optional<std::size_t> button;
    EXPECT_TRUE(RunUntil([&] {
        tree = Tree(pid);
        for (std::size_t i = 0; i < tree.size(); ++i)
            if (IsButton(tree[i]) && tree[i].Name.find("OK") != std::string::npos) button = i;
        return button.has_value();
    }, 15s)) << "no OK button";
    if (button) {
        EXPECT_EQ(tree[*button].Name, "OK");
    }
    x11::Type({"Return"});
}

// The page is read too: its heading, from the engine's own accessible tree,
// which GTK 4.14 and later pass on below the view (GTK 4.8 leaves the view
// an empty filler).
TEST_F(AccessibilityTest, ThePageItselfIsReadWhereTheToolkitPassesItOn) {
    if (gtk_get_major_version() == 4 && gtk_get_minor_version() < 14)
        GTEST_SKIP() << "GTK " << gtk_get_minor_version() << " passes no page's accessible tree on";
    std::vector<AccessibleNode> tree;
    const auto heading = [&] {
        for (const AccessibleNode& node : tree)
            if (node.Role == "heading" && (node.Name == LoopbackServer::HomeTitle || node.Text == LoopbackServer::HomeTitle)) return true;
        return false;
    };
    EXPECT_TRUE(RunUntil([&] {
        tree = Tree(pid);
        return heading();
    }, 15s)) << "no heading \"" << LoopbackServer::HomeTitle << "\" among " << tree.size() << " accessible objects";
}

}  // namespace
}  // namespace nimbrel::testing
