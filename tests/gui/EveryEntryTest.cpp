#include <map>

#include "Texts.h"
#include "WindowFixture.h"

namespace nimbrel::testing {
namespace {

const std::map<std::string_view, std::string> LocalPageTitles = {
    {"DroughtWatch.htm", "Drought Watch"}, {"WaterWatch.htm", "Water Watch"}};

// What the server is asked for: the address after its host, "/" for none.
std::string PathOf(std::string_view address) {
    if (const auto scheme = address.find("://"); scheme != std::string_view::npos) address.remove_prefix(scheme + 3);
    const auto slash = address.find('/');
    return slash == std::string_view::npos ? "/" : std::string(address.substr(slash));
}

class EveryEntryTest : public WindowTest {
protected:
    // One window, every visible entry chosen in menu order through the menu's
    // own action: each must reach exactly its own product, at the server.
    void ChooseEveryEntry();
};

TEST_F(EveryEntryTest, EveryEntryReachesItsProduct) { ChooseEveryEntry(); }

// The update of the catalogue as it ships, under endpoint settings that point
// every key, the new ones too, at the stand-in: every entry the update moved
// still asks the stand-in, and nothing leaves the machine (the CTest entry
// runs it where no route leads off it).
class EveryEntryUnderTheUpdateTest : public EveryEntryTest {
protected:
    void SetUp() override {
        updateDirectory = std::filesystem::path(NIMBREL_DATA_DIR) / "update";
        StartWindow();
    }
};

TEST_F(EveryEntryUnderTheUpdateTest, EveryEntryReachesItsStandIn) {
    int moved = 0;
    for (const CatalogueEntry* entry : AllRows())
        if (!entry->IsSubmenu() && !entry->Hidden) {
            const std::string address = AddressOf(*entry, window_->Endpoints(), appDirectory, window_->Products());
            moved += window_->Products().Updated(entry->Name) != nullptr;
            if (entry->Kind == Kind::LocalPage) continue;
            std::string_view rest = address;
            if (rest.starts_with("http://")) rest.remove_prefix(7);  // a bare entry has none
            EXPECT_TRUE(rest.starts_with(server.HostAndPort()) &&
                        (rest.size() == server.HostAndPort().size() || rest[server.HostAndPort().size()] == '/'))
                << entry->Name << " " << address;
        }
    EXPECT_GT(moved, 0) << "the update was not read";
    ChooseEveryEntry();
}

void EveryEntryTest::ChooseEveryEntry() {
    const auto page = appDirectory / texts::ImagePageFile;
    int chosen = 0;
    for (const CatalogueEntry* entry : AllRows()) {
        if (entry->IsSubmenu() || entry->Hidden) continue;
        SCOPED_TRACE(std::string(entry->Name));
        ++chosen;
        const std::string address = AddressOf(*entry, window_->Endpoints(), appDirectory, window_->Products());
        const std::string target = PathOf(address);
        const int before = server.Count(target);
        const bool hadPage = std::filesystem::exists(page);
        const std::string pageBefore = hadPage ? ReadFile(page) : "";

        Choose(std::string(entry->Name));
        switch (entry->Kind) {
        case Kind::ImagePage:
            EXPECT_TRUE(server.WaitForRequest(target, before)) << "the image was not asked for";
            EXPECT_TRUE(WaitForPage(FileUri(page)));
            EXPECT_TRUE(RunUntil([&] { return window_->Watchdog().LastTitle == address; }))
                << window_->Watchdog().LastTitle;
            EXPECT_EQ(ReadFile(page), ImagePageText(address));
            break;
        case Kind::Link: {
            EXPECT_TRUE(server.WaitForRequest(target, before)) << "nothing was asked for";
            const std::string uri = entry->Scheme == Scheme::Bare ? "http://" + address : address;
            EXPECT_TRUE(WaitForPage(PathOf(uri) == "/" && !uri.ends_with('/') ? uri + "/" : uri)) << CurrentUri();
            // A link to a bare image leaves the image page as it was.
            EXPECT_EQ(std::filesystem::exists(page), hadPage);
            if (hadPage) {
                EXPECT_EQ(ReadFile(page), pageBefore);
            }
            break;
        }
        case Kind::LocalPage:
            EXPECT_TRUE(WaitForPage(FileUri(address)));
            EXPECT_TRUE(RunUntil([&] { return window_->Watchdog().LastTitle == LocalPageTitles.at(entry->FileName); }))
                << window_->Watchdog().LastTitle;
            break;
        case Kind::Submenu:
            break;
        }
    }
    EXPECT_EQ(chosen, 140);
    EXPECT_TRUE(OpenMessages().empty());
}

}  // namespace
}  // namespace nimbrel::testing
