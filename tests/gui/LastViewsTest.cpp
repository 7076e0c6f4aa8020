// The last good view: a product that showed a picture and then stops
// answering shows that picture, and when it was shown, on our failure page.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "LastViewStore.h"
#include "LastViews.h"
#include "LoopbackServer.h"
#include "WindowFixture.h"

namespace nimbrel::testing {
namespace {

// One colour no page of ours uses.
constexpr int Red = 23, Green = 190, Blue = 207;
const std::string ColourPage = "<!DOCTYPE html><title>Colour</title><body style=\"margin:0;background:rgb(23,190,207)\">"
                               "<div style=\"height:100vh\"></div>";

class LastViewsTest : public WindowTest {
protected:
    void SetUp() override {
        lastViewsDirectory = scratch.Path() / "cache" / "nimbrel" / "last";
        productSettingsFile = scratch.Path() / "config" / "nimbrel" / "products.ini";
        product = std::make_unique<LoopbackServer>("127.0.0.3");
        product->On("/colour", LoopbackServer::Page(ColourPage));
        std::filesystem::create_directories(productSettingsFile.parent_path());
        std::ofstream(productSettingsFile) << "[products]\nss4=" << product->Uri("/colour") << "\n";
        StartWindow();
    }

    std::filesystem::path Picture() const { return lastViewsDirectory / LastViewStore::FileName("ss4"); }

    // The share of the web view's pixels, as the window draws them, that
    // are of the colour.
    double ShareOfColour() {
        GtkWidget* widget = GTK_WIDGET(View());
        const int width = gtk_widget_get_width(widget), height = gtk_widget_get_height(widget);
        g_autoptr(GdkPaintable) paintable = gtk_widget_paintable_new(widget);
        GtkSnapshot* snapshot = gtk_snapshot_new();
        gdk_paintable_snapshot(paintable, snapshot, width, height);
        g_autoptr(GskRenderNode) node = gtk_snapshot_free_to_node(snapshot);
        if (!node) return 0;
        GskRenderer* renderer = gtk_native_get_renderer(gtk_widget_get_native(widget));
        g_autoptr(GdkTexture) texture = gsk_renderer_render_texture(renderer, node, nullptr);
        const int w = gdk_texture_get_width(texture), h = gdk_texture_get_height(texture);
        std::vector<guchar> pixels(static_cast<std::size_t>(w) * h * 4);
        gdk_texture_download(texture, pixels.data(), static_cast<gsize>(w) * 4);
        std::size_t matching = 0;
        for (std::size_t i = 0; i < pixels.size(); i += 4)  // B G R A
            matching += std::abs(pixels[i] - Blue) < 6 && std::abs(pixels[i + 1] - Green) < 6 &&
                        std::abs(pixels[i + 2] - Red) < 6;
        return static_cast<double>(matching) / (static_cast<double>(w) * h);
    }

    bool WaitForPicture() {
        return RunUntil([&] { return std::filesystem::exists(Picture()); }, 20s);
    }

    std::unique_ptr<LoopbackServer> product;
};

TEST_F(LastViewsTest, AProductThatStopsAnsweringShowsItsLastPictureAndWhen) {
    const std::string address = product->Uri("/colour");
    Choose("ss4");
    ASSERT_TRUE(WaitForPage(address));
    EXPECT_TRUE(RunUntil([&] { return ShareOfColour() > 0.9; }, 5s)) << ShareOfColour();
    ASSERT_TRUE(WaitForPicture()) << "no picture was kept";
    struct stat info {};
    ASSERT_EQ(::stat(lastViewsDirectory.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    RunFor(1s);  // the worker is done
    const auto picture = LastViewStore(lastViewsDirectory).Find("ss4");
    ASSERT_TRUE(picture);

    product.reset();  // the host is down
    Activate("reload");
    ASSERT_TRUE(RunUntil([&] { return Evaluate("document.getElementById('reason') !== null") == "true"; }))
        << "no failure page";
    EXPECT_EQ(CurrentUri(), address);
    const std::string line = Evaluate("document.getElementById('lastShown').textContent");
    EXPECT_TRUE(line.starts_with("Last shown at ")) << line;
    EXPECT_TRUE(line.ends_with(", less than a minute ago")) << line;
    ASSERT_TRUE(RunUntil([&] { return Evaluate("document.getElementById('lastView').complete") == "true"; }));
    // The picture is scaled under the text: much of the view is its colour.
    EXPECT_TRUE(RunUntil([&] { return ShareOfColour() > 0.2; }, 5s)) << ShareOfColour();
    // Our failure page is never taken for the product's picture.
    RunFor(std::chrono::milliseconds(LastViews::SnapshotDelayMilliseconds + 1500));
    const auto kept = LastViewStore(lastViewsDirectory).Find("ss4");
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->Png == picture->Png) << "the failure page was kept as the product's picture";
}

// A window standing on one product does nothing between its refreshes, and
// an unchanged picture is not written again.
TEST_F(LastViewsTest, IdleDoesNothingAndAnUnchangedPictureIsNotRewritten) {
    Choose("ss4");
    ASSERT_TRUE(WaitForPage(product->Uri("/colour")));
    ASSERT_TRUE(WaitForPicture());
    RunFor(2s);  // the worker is done
    struct stat before {};
    ASSERT_EQ(::stat(Picture().c_str(), &before), 0);
    Tick(IdleWatchdog::RefreshSeconds - 10);
    RunFor(3s);
    struct stat idle {};
    ASSERT_EQ(::stat(Picture().c_str(), &idle), 0);
    EXPECT_EQ(idle.st_ino, before.st_ino);
    EXPECT_EQ(idle.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(idle.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

    const int asked = product->Count("/colour");
    Tick(10);  // the idle refresh
    ASSERT_TRUE(product->WaitForRequest("/colour", asked));
    ASSERT_TRUE(WaitForPage(product->Uri("/colour")));
    RunFor(std::chrono::milliseconds(LastViews::SnapshotDelayMilliseconds + 2000));
    struct stat after {};
    ASSERT_EQ(::stat(Picture().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the same picture was written again";
    for (const auto& file : std::filesystem::directory_iterator(lastViewsDirectory))
        EXPECT_FALSE(file.path().filename().string().starts_with(".")) << "a fresh file was left: " << file.path();
}

// A cache that cannot be written costs the picture and nothing else.
class UnwritableLastViewsTest : public LastViewsTest {
protected:
    void SetUp() override {
        std::filesystem::create_directories(scratch.Path() / "cache");
        std::ofstream(scratch.Path() / "cache" / "nimbrel") << "a file where the folder should be";
        LastViewsTest::SetUp();
    }
};

TEST_F(UnwritableLastViewsTest, TheFailurePageComesWithoutAPictureAndNoBox) {
    Choose("ss4");
    ASSERT_TRUE(WaitForPage(product->Uri("/colour")));
    RunFor(std::chrono::milliseconds(LastViews::SnapshotDelayMilliseconds + 2000));
    product.reset();
    Activate("reload");
    ASSERT_TRUE(RunUntil([&] { return Evaluate("document.getElementById('reason') !== null") == "true"; }));
    EXPECT_EQ(Evaluate("document.getElementById('lastView') === null"), "true");
    EXPECT_TRUE(OpenMessages().empty());
    Choose("ss3");  // the window still answers
    EXPECT_TRUE(WaitForPage(WebAddress("/")));
}

}  // namespace
}  // namespace nimbrel::testing
