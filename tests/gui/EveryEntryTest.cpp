#include <map>

#include "Texts.h"
#include "WindowFixture.h"

namespace nimbrel::testing {
namespace {

const std::map<std::string_view, std::string> LocalPageTitles = {
    {"DroughtWatch.htm", "Drought Watch"}, {"WaterWatch.htm", "Water Watch"}};

class EveryEntryTest : public WindowTest {};

// One window, every visible entry chosen in menu order through the menu's
// own action: each must reach exactly its own product.
TEST_F(EveryEntryTest, EveryEntryReachesItsProduct) {
    const auto page = appDirectory / texts::ImagePageFile;
    int chosen = 0;
    for (const CatalogueEntry* entry : AllRows()) {
        if (entry->IsSubmenu() || entry->Hidden) continue;
        SCOPED_TRACE(std::string(entry->Name));
        ++chosen;
        const std::string address = AddressOf(*entry, window_->Endpoints(), appDirectory);
        const std::string target = entry->Path.empty() ? "/" : std::string(entry->Path);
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
            EXPECT_TRUE(WaitForPage(entry->Path.empty() ? uri + "/" : uri)) << CurrentUri();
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
