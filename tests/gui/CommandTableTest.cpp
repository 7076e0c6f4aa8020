// The window's commands are one table: the Browser menu is made from it, the
// accelerators are set from it, and the manual's list of keys must say what
// it says. No display is needed: the table is read, not run.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "BrowserMenu.h"
#include "WindowCommands.h"

namespace nimbrel::testing {
namespace {

// An accelerator in the words the manual uses for it: "<Control>r" is
// "Ctrl+R", "XF86Reload" is "the Reload key", Ctrl with the keypad's plus.
std::string ManualWords(std::string_view accelerator) {
    std::string modifiers;
    while (accelerator.starts_with('<')) {
        const auto end = accelerator.find('>');
        const std::string_view name = accelerator.substr(1, end - 1);
        modifiers += name == "Control" ? "Ctrl+" : std::string(name) + "+";
        accelerator.remove_prefix(end + 1);
    }
    const std::map<std::string_view, std::string_view> keypad = {{"KP_Add", "plus"}, {"KP_Subtract", "minus"}};
    if (const auto key = keypad.find(accelerator); key != keypad.end())
        return modifiers.substr(0, modifiers.size() - 1) + " with the keypad's " + std::string(key->second);
    if (accelerator.starts_with("XF86")) {
        std::string key(accelerator.substr(4));
        if (key == "HomePage") key = "Home";
        return modifiers + "the " + key + " key";
    }
    if (accelerator == "equal") return modifiers + "=";
    std::string key(accelerator);
    if (key.size() == 1) key[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
    return modifiers + key;
}

struct ManualEntry {
    std::vector<std::string> Keys;
    std::string Text;  // what the entry says the keys do
};

// The entries of the manual's KEYS section: each .TP paragraph, its keys
// from the line after it (".BR F5 \", \" Ctrl+R \", the Reload key\"").
std::vector<ManualEntry> ManualKeys() {
    std::ifstream manual(NIMBREL_MANUAL);
    std::vector<ManualEntry> entries;
    std::string line;
    bool inKeys = false;
    bool keysNext = false;
    while (std::getline(manual, line)) {
        if (line.starts_with(".SH")) inKeys = line == ".SH KEYS";
        if (!inKeys) continue;
        if (line == ".TP") {
            entries.emplace_back();
            keysNext = true;
        } else if (line.starts_with(".PP") || line.starts_with(".SS")) {
            keysNext = false;
            if (!entries.empty() && !entries.back().Text.empty()) entries.back().Text += "\n";
        } else if (keysNext) {
            keysNext = false;
            // The arguments of .B or .BR, quoted or not, joined as troff joins them: with nothing between.
            std::string joined;
            std::istringstream in(line.substr(line.find(' ') + 1));
            for (std::string argument; in >> std::ws && !in.eof();) {
                if (in.peek() == '"') {
                    in.get();
                    std::getline(in, argument, '"');
                } else {
                    in >> argument;
                }
                joined += argument;
            }
            for (std::size_t start = 0; start <= joined.size();) {
                const auto comma = joined.find(", ", start);
                entries.back().Keys.push_back(joined.substr(start, comma - start));
                if (comma == std::string::npos) break;
                start = comma + 2;
            }
        } else if (!entries.empty() && !line.starts_with('.')) {
            entries.back().Text += (entries.back().Text.empty() ? "" : " ") + line;
        }
    }
    return entries;
}

TEST(CommandTable, EveryBrowserItemHasOneCommandAndEveryCommandItsOwnActionAndKeys) {
    for (const BrowserItem& item : BrowserMenu()) {
        int rows = 0;
        for (const WindowCommand& command : WindowCommandTable()) rows += command.Item == item.Command;
        EXPECT_EQ(rows, 1) << item.Caption;
    }
    std::set<std::string_view> actions;
    std::set<std::string_view> keys;
    for (const WindowCommand& command : WindowCommandTable()) {
        EXPECT_TRUE(actions.insert(command.Action).second) << "two commands are " << command.Action;
        EXPECT_NE(command.Run, nullptr) << command.Action;
        for (std::string_view key : command.Keys) {
            if (key.empty()) continue;
            EXPECT_TRUE(keys.insert(key).second) << key << " fires two commands";
        }
    }
}

// Each command's keys stand together in one entry of the manual, a Browser
// item's entry begins with its caption, and the manual names no key that
// fires nothing.
TEST(CommandTable, TheManualListsEachCommandsKeysAndNoOthers) {
    const std::vector<ManualEntry> entries = ManualKeys();
    ASSERT_FALSE(entries.empty()) << "no KEYS section in " << NIMBREL_MANUAL;
    std::set<std::string> named;
    for (const ManualEntry& entry : entries) named.insert(entry.Keys.begin(), entry.Keys.end());

    std::set<std::string> fromTable;
    for (const WindowCommand& command : WindowCommandTable()) {
        std::vector<std::string> words;
        for (std::string_view key : command.Keys)
            if (!key.empty()) words.push_back(ManualWords(key));
        if (!command.MenuKey.empty()) words.emplace_back(command.MenuKey);
        if (words.empty()) continue;  // About: a menu item only
        fromTable.insert(words.begin(), words.end());
        const auto entry = std::find_if(entries.begin(), entries.end(), [&](const ManualEntry& e) {
            return std::find(e.Keys.begin(), e.Keys.end(), words.front()) != e.Keys.end();
        });
        ASSERT_NE(entry, entries.end()) << "the manual does not name " << words.front() << " (" << command.Action << ")";
        for (const std::string& word : words)
            EXPECT_NE(std::find(entry->Keys.begin(), entry->Keys.end(), word), entry->Keys.end())
                << "the manual's entry for " << words.front() << " lacks " << word;
        if (command.Item) {
            const std::string caption(BrowserMenu()[static_cast<std::size_t>(*command.Item)].Caption);
            EXPECT_TRUE(entry->Text.starts_with(caption)) << entry->Text << " (the item " << caption << ")";
        }
    }
    // What the manual names that no accelerator of the table is: GTK's own
    // key for the menu bar, the mouse's side buttons (a gesture of the
    // window's) and Return in the find bar's entry.
    const std::set<std::string> others = {"F10", "the mouse's back button", "the mouse's forward button",
                                          "Return in the find bar", "Shift+Return in the find bar"};
    for (const std::string& key : named)
        EXPECT_TRUE(fromTable.contains(key) || others.contains(key)) << "the manual names " << key << ", which fires nothing";
}

}  // namespace
}  // namespace nimbrel::testing
