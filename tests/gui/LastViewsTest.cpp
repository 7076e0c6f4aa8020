// The last good view: a product that showed a picture and then stops
// answering shows that picture, and when it was shown, on our failure page.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <fstream>

#include "LastViewStore.h"
#include "LastViews.h"
#include "LoopbackServer.h"
#include "WindowFixture.h"

namespace nimbrel::testing {
namespace {

struct Colour {
    int Red, Green, Blue;
};
// Colours no page of ours uses: the product's, a server's error page's, and
// the product's after it changed.
constexpr Colour Teal{23, 190, 207}, Crimson{201, 28, 61}, Olive{128, 128, 0};

std::string PageOf(Colour colour, const std::string& title = "Colour") {
    return "<!DOCTYPE html><title>" + title + "</title><body style=\"margin:0;background:rgb(" +
           std::to_string(colour.Red) + "," + std::to_string(colour.Green) + "," + std::to_string(colour.Blue) +
           ")\"><div style=\"height:100vh\"></div>";
}
const std::string ColourPage = PageOf(Teal);

// A picture of one colour, as a PNG.
std::string PngOf(Colour colour) {
    constexpr int Side = 64;
    std::string pixels;
    for (int i = 0; i < Side * Side; ++i) {
        pixels += static_cast<char>(colour.Red);
        pixels += static_cast<char>(colour.Green);
        pixels += static_cast<char>(colour.Blue);
    }
    g_autoptr(GBytes) bytes = g_bytes_new(pixels.data(), pixels.size());
    g_autoptr(GdkTexture) texture = gdk_memory_texture_new(Side, Side, GDK_MEMORY_R8G8B8, bytes, Side * 3);
    g_autoptr(GBytes) png = gdk_texture_save_to_png_bytes(texture);
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(png, &size));
    return {data, size};
}

// "Last shown at 20:15" for a picture of today.
std::string ClockOf(std::time_t taken) {
    g_autoptr(GDateTime) then = g_date_time_new_from_unix_local(taken);
    g_autofree char* clock = g_date_time_format(then, "%H:%M");
    return std::string("Last shown at ") + clock;
}

class LastViewsTest : public WindowTest {
protected:
    void SetUp() override {
        lastViewsDirectory = scratch.Path() / "cache" / "nimbrel" / "last";
        productSettingsFile = scratch.Path() / "config" / "nimbrel" / "products.ini";
        product = std::make_unique<LoopbackServer>("127.0.0.3");
        product->On("/colour", LoopbackServer::Page(ColourPage));
        std::filesystem::create_directories(productSettingsFile.parent_path());
        product->On("/picture.png", LoopbackServer::Answer{.Type = "image/png", .Body = PngOf(Teal)});
        std::ofstream(productSettingsFile) << "[products]\nss4=" << product->Uri("/colour")
                                           << "\nMnuSatellite=" << product->Uri("/picture.png") << "\n";
        StartWindow();
    }

    std::filesystem::path Picture(const std::string& entry = "ss4") const {
        return lastViewsDirectory / LastViewStore::FileName(entry);
    }

    // The share of the web view's pixels, as the window draws them, that
    // are of the colour.
    double ShareOfColour(Colour colour = Teal) {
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
            matching += std::abs(pixels[i] - colour.Blue) < 6 && std::abs(pixels[i + 1] - colour.Green) < 6 &&
                        std::abs(pixels[i + 2] - colour.Red) < 6;
        return static_cast<double>(matching) / (static_cast<double>(w) * h);
    }

    bool WaitForPicture(const std::string& entry = "ss4") {
        return RunUntil([&] { return std::filesystem::exists(Picture(entry)); }, 20s);
    }

    bool WaitForFailurePage() {
        return RunUntil([&] { return Evaluate("document.getElementById('reason') !== null") == "true"; });
    }
    std::string LastShownLine() { return Evaluate("document.getElementById('lastShown').textContent"); }

    // A load of the product has finished and its picture, if one is taken,
    // has been written.
    void LoadedAndTaken(int asked, const std::string& path) {
        ASSERT_TRUE(product->WaitForRequest(path, asked));
        ASSERT_TRUE(RunUntil([&] { return !webkit_web_view_is_loading(View()); }));
        RunFor(std::chrono::milliseconds(LastViews::SnapshotDelayMilliseconds + 1500));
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

// A server that answers an error status with a page (or a picture) of its own
// for a while, then not at all: the last good view is still the product's
// own, with the time it was last on screen, however many refreshes came
// between. The window is started again in between, so that nothing of the
// good load is left in its memory.
class LastViewErrorAnswerTest : public LastViewsTest {
protected:
    void ErrorAnswersAreNotKept(const std::string& entry, const std::string& path, LoopbackServer::Answer error) {
        Choose(entry);
        ASSERT_NO_FATAL_FAILURE(LoadedAndTaken(0, path));
        ASSERT_TRUE(WaitForPicture(entry)) << "no picture was kept";
        RunFor(1s);
        const auto good = LastViewStore(lastViewsDirectory).Find(entry);
        ASSERT_TRUE(good);
        CloseWindow();
        const std::time_t gone = std::time(nullptr);

        product->On(path, std::move(error));
        StartWindow();
        int asked = product->Count(path);
        Choose(entry);
        for (int refresh = 0; refresh < 3; ++refresh) {
            ASSERT_NO_FATAL_FAILURE(LoadedAndTaken(asked, path));
            asked = product->Count(path);
            TickToTheIdleRefresh();
        }
        ASSERT_NO_FATAL_FAILURE(LoadedAndTaken(asked, path));
        product.reset();
        TickToTheIdleRefresh();
        ASSERT_TRUE(WaitForFailurePage());
        const auto kept = LastViewStore(lastViewsDirectory).Find(entry);
        ASSERT_TRUE(kept);
        EXPECT_TRUE(kept->Png == good->Png) << "the server's error answer was kept as the product's view";
        EXPECT_GE(kept->TakenAt, good->TakenAt);
        EXPECT_LE(kept->TakenAt, gone) << "its time moved on while the server answered with errors";
        EXPECT_TRUE(LastShownLine().starts_with(ClockOf(kept->TakenAt))) << LastShownLine();
    }
};

TEST_F(LastViewErrorAnswerTest, AServersErrorPageIsNotTheProductsLastView) {
    ErrorAnswersAreNotKept("ss4", "/colour",
                           LoopbackServer::Page(PageOf(Crimson, "Service Unavailable"), SOUP_STATUS_SERVICE_UNAVAILABLE));
}

TEST_F(LastViewErrorAnswerTest, AnErrorStatusWithAPictureIsNotAnImageProductsLastView) {
    ErrorAnswersAreNotKept("MnuSatellite", "/picture.png",
                           LoopbackServer::Answer{.Status = SOUP_STATUS_SERVICE_UNAVAILABLE, .Type = "image/png",
                                                  .Body = PngOf(Crimson)});
}

// The failure page's "minutes ago" stays true while the page stands: the
// picture here is 50 seconds old when the page comes, a minute old seconds
// later, and the page says so without being made again.
TEST_F(LastViewsTest, HowLongAgoStaysTrueWhileTheFailurePageStands) {
    const std::time_t taken = std::time(nullptr) - 50;
    ASSERT_EQ(LastViewStore(lastViewsDirectory).Keep("ss4", PngOf(Teal), taken), "");
    product.reset();
    Choose("ss4");
    ASSERT_TRUE(WaitForFailurePage());
    const std::string first = LastShownLine();
    EXPECT_EQ(first, ClockOf(taken) + ", less than a minute ago");
    EXPECT_TRUE(RunUntil([&] { return LastShownLine() == ClockOf(taken) + ", a minute ago"; }, 20s))
        << LastShownLine();
}

// Without scripts the page cannot count: it says the clock time alone, which
// stays true.
TEST_F(LastViewsTest, WithoutScriptsTheFailurePageSaysOnlyTheClockTime) {
    webkit_settings_set_enable_javascript_markup(webkit_web_view_get_settings(View()), FALSE);
    const std::time_t taken = std::time(nullptr) - 55;
    ASSERT_EQ(LastViewStore(lastViewsDirectory).Keep("ss4", PngOf(Teal), taken), "");
    product.reset();
    Choose("ss4");
    ASSERT_TRUE(WaitForFailurePage());
    EXPECT_EQ(LastShownLine(), ClockOf(taken));
}

// What the failure page shows is what was last on screen, even when the
// product changed a moment before, with the time it left the screen; and the
// newest picture is the one kept when the window closes.
TEST_F(LastViewsTest, TheNewestPictureIsShownWithTheTimeItLeftTheScreen) {
    Choose("ss4");
    ASSERT_NO_FATAL_FAILURE(LoadedAndTaken(0, "/colour"));
    ASSERT_TRUE(WaitForPicture());
    RunFor(1s);
    const auto first = LastViewStore(lastViewsDirectory).Find("ss4");
    ASSERT_TRUE(first);

    product->On("/colour", LoopbackServer::Page(PageOf(Olive)));
    const int asked = product->Count("/colour");
    TickToTheIdleRefresh();
    ASSERT_NO_FATAL_FAILURE(LoadedAndTaken(asked, "/colour"));
    ASSERT_TRUE(RunUntil([&] { return ShareOfColour(Olive) > 0.9; }, 5s));
    product.reset();
    RunFor(2s);  // the time it left the screen is not the time it was taken
    const std::time_t left = std::time(nullptr);
    TickToTheIdleRefresh();
    ASSERT_TRUE(WaitForFailurePage());
    ASSERT_TRUE(RunUntil([&] { return Evaluate("document.getElementById('lastView').complete") == "true"; }));
    EXPECT_TRUE(RunUntil([&] { return ShareOfColour(Olive) > 0.2; }, 5s)) << "not the newest picture";
    EXPECT_LT(ShareOfColour(Teal), 0.01) << "the older picture is shown";
    const std::string line = LastShownLine();

    CloseWindow();
    const auto kept = LastViewStore(lastViewsDirectory).Find("ss4");
    ASSERT_TRUE(kept);
    EXPECT_FALSE(kept->Png == first->Png) << "the newest picture was not kept";
    EXPECT_GE(kept->TakenAt, left);
    EXPECT_LE(kept->TakenAt, left + 2);
    EXPECT_TRUE(line.starts_with(ClockOf(kept->TakenAt))) << line;
}

// A product's page that gives itself another address (history.pushState) is
// reloaded there by ReLoad, and that is still the product: its picture
// is taken again, and when it fails our page names it and shows that picture.
TEST_F(LastViewsTest, APageThatMovedItsOwnAddressIsStillTheProduct) {
    const std::string moves = "<script>history.pushState({}, '', '/colour/moved?view=2')</script>";
    product->On("/colour", LoopbackServer::Page(ColourPage + moves));
    product->On("/colour/moved", LoopbackServer::Page(ColourPage + moves));
    Choose("ss4");
    ASSERT_NO_FATAL_FAILURE(LoadedAndTaken(0, "/colour"));
    ASSERT_TRUE(RunUntil([&] { return CurrentUri() == product->Uri("/colour/moved?view=2"); })) << CurrentUri();
    ASSERT_TRUE(WaitForPicture());

    product->On("/colour/moved", LoopbackServer::Page(PageOf(Olive) + moves));  // the product changed
    Activate("reload");
    ASSERT_NO_FATAL_FAILURE(LoadedAndTaken(0, "/colour/moved?view=2"));
    ASSERT_TRUE(RunUntil([&] { return ShareOfColour(Olive) > 0.9; }, 5s));
    product.reset();
    Activate("reload");
    ASSERT_TRUE(WaitForFailurePage());
    EXPECT_NE(Evaluate("document.querySelector('h1').textContent"), "This page cannot be shown")
        << "the product is not named";
    ASSERT_TRUE(RunUntil([&] { return Evaluate("document.getElementById('lastView')?.complete") == "true"; }))
        << "no last view";
    EXPECT_TRUE(RunUntil([&] { return ShareOfColour(Olive) > 0.2; }, 5s)) << "not the picture it last showed";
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
