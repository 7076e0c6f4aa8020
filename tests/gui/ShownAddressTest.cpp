// The page's context menu, opened with the mouse's right button and used with
// the keys, as a person does: Copy Address puts the address of the page shown
// on the clipboard, Open in Browser gives it to the default browser, here a
// stand-in registered for web addresses in the test's own data directory.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "Desktop.h"

namespace nimbrel::testing {
namespace {

// Our two items come last in the menu.
enum class Item { CopyAddress, OpenInBrowser };
// Where another menu's last item is.
constexpr Item LastItem = Item::OpenInBrowser;
// Their middles, in pixels above the menu window's lower edge (its shadow
// and padding, then one row each).
constexpr int OpenFromBottom = 25;
constexpr int CopyFromBottom = 55;

// A desktop entry for x-scheme-handler/http and https, the default in the
// data directory's mimeapps.list, that writes the address it is given.
class StandInBrowser {
public:
    StandInBrowser() {
        const auto applications = Data() / "applications";
        std::filesystem::create_directories(applications);
        std::ofstream(applications / "nimbrel-test-browser.desktop")
            << "[Desktop Entry]\nType=Application\nName=Stand-in browser\n"
               "Exec=sh -c 'printf %s \"$1\" > \"$0\"' " << Received().string() << " %u\n"
               "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n";
        std::ofstream(applications / "mimeapps.list")
            << "[Default Applications]\n"
               "x-scheme-handler/http=nimbrel-test-browser.desktop\n"
               "x-scheme-handler/https=nimbrel-test-browser.desktop\n";
    }
    std::filesystem::path Data() const { return scratch_.Path() / "data"; }
    std::filesystem::path Received() const { return scratch_.Path() / "received"; }

private:
    ScratchDirectory scratch_{"browser"};
};

// The text on the display's clipboard, as another program reads it. The
// read's answer is shared with its callback, which may come after the wait
// has given up: a read not done by then is cancelled, and its callback,
// which GIO always calls, frees its share.
std::string ClipboardText() {
    struct Answer {
        std::string text;
        bool done = false;
    };
    GdkClipboard* clipboard = gdk_display_get_clipboard(gdk_display_get_default());
    const auto answer = std::make_shared<Answer>();
    g_autoptr(GCancellable) cancellable = g_cancellable_new();
    gdk_clipboard_read_text_async(clipboard, cancellable, +[](GObject* source, GAsyncResult* result, gpointer data) {
        const std::unique_ptr<std::shared_ptr<Answer>> share(static_cast<std::shared_ptr<Answer>*>(data));
        g_autofree char* read = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, nullptr);
        if (read) (*share)->text = read;
        (*share)->done = true;
    }, new std::shared_ptr<Answer>(answer));
    if (!RunUntil([&] { return answer->done; }, 5s)) {
        g_cancellable_cancel(cancellable);
        RunUntil([&] { return answer->done; }, 1s);
    }
    return answer->text;
}

class ShownAddressTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!OnX11())
            GTEST_SKIP() << "the mouse and the keys are xdotool's, which reaches X11 windows only";
        gtk_init();
    }
    void TearDown() override {
        if (pid > 0) Stop(pid);
    }

    void Start() {
        pid = program.Launch({}, {"XDG_DATA_HOME=" + browser.Data().string()});
        window = WaitUntilReadyForInput(pid, server);
        ASSERT_NE(window, 0u);
        ASSERT_TRUE(RunUntil([&] { return server.Count("/") >= 1; }));
        RunFor(500ms);
    }

    // The right button over the page, then a click on the item: the menu's
    // last two, below the engine's own.
    void Choose(Item item) {
        ClickInWebView(window, 3);
        std::vector<x11::WindowId> menus;
        ASSERT_TRUE(RunUntil([&] {
            menus = WindowsOf(pid);
            std::erase(menus, window);
            return menus.size() == 1;
        })) << "no context menu";
        RunFor(300ms);
        const auto lines = CommandOutput({"xdotool", "getwindowgeometry", "--shell", std::to_string(menus.front())});
        std::map<std::string, int> geometry;
        std::istringstream in(lines);
        for (std::string line; std::getline(in, line);)
            if (const auto equals = line.find('='); equals != std::string::npos)
                geometry[line.substr(0, equals)] = std::atoi(line.c_str() + equals + 1);
        const int fromBottom = item == Item::OpenInBrowser ? OpenFromBottom : CopyFromBottom;
        CommandOutput({"xdotool", "mousemove", std::to_string(geometry["X"] + geometry["WIDTH"] / 2),
                       std::to_string(geometry["Y"] + geometry["HEIGHT"] - fromBottom)});
        RunFor(200ms);
        CommandOutput({"xdotool", "click", "1"});
        EXPECT_TRUE(RunUntil([&] { return WindowsOf(pid).size() == 1; })) << "the menu stays";
        x11::PointerToCorner();
    }

    LoopbackServer server;
    Installation program{server};
    StandInBrowser browser;
    pid_t pid = -1;
    x11::WindowId window = 0;
};

TEST_F(ShownAddressTest, CopyAddressPutsTheProductsAddressOnTheClipboard) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Choose(Item::CopyAddress));
    EXPECT_TRUE(RunUntil([&] { return ClipboardText() == "http://" + server.HostAndPort() + "/"; }))
        << "the clipboard holds \"" << ClipboardText() << "\"";
}

TEST_F(ShownAddressTest, OpenInBrowserGivesTheDefaultBrowserTheProductsAddress) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Choose(Item::OpenInBrowser));
    EXPECT_TRUE(RunUntil([&] { return std::filesystem::exists(browser.Received()); })) << "no browser was started";
    EXPECT_EQ(ReadFile(browser.Received()), "http://" + server.HostAndPort() + "/");
}

// The page written around an image is ours; the address is the image's.
TEST_F(ShownAddressTest, AnImageProductsAddressIsTheImages) {
    ASSERT_NO_FATAL_FAILURE(Start());
    x11::Type(NorthAmericaInfraredKeys);
    ASSERT_TRUE(server.WaitForRequest(NorthAmericaInfraredImage));
    RunFor(1s);
    ASSERT_NO_FATAL_FAILURE(Choose(Item::CopyAddress));
    const std::string image = "http://" + server.HostAndPort() + NorthAmericaInfraredImage;
    EXPECT_TRUE(RunUntil([&] { return ClipboardText() == image; })) << "the clipboard holds \"" << ClipboardText() << "\"";
    ASSERT_NO_FATAL_FAILURE(Choose(Item::OpenInBrowser));
    EXPECT_TRUE(RunUntil([&] { return std::filesystem::exists(browser.Received()); })) << "no browser was started";
    EXPECT_EQ(ReadFile(browser.Received()), image);
}

// A page that gives itself another address (history.pushState) is copied
// and opened at that address: the one a browser shows for it, from which the
// same view comes again.
TEST_F(ShownAddressTest, APageThatMovedItsOwnAddressIsGivenAtThatAddress) {
    server.On("/", LoopbackServer::Page("<!DOCTYPE html><title>Moves</title>"
                                        "<script>history.pushState({}, '', '/radar/?station=KSEA')</script>"));
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::string moved = server.Uri("/radar/?station=KSEA");
    ASSERT_NO_FATAL_FAILURE(Choose(Item::CopyAddress));
    EXPECT_TRUE(RunUntil([&] { return ClipboardText() == moved; })) << "the clipboard holds \"" << ClipboardText() << "\"";
    ASSERT_NO_FATAL_FAILURE(Choose(Item::OpenInBrowser));
    EXPECT_TRUE(RunUntil([&] { return std::filesystem::exists(browser.Received()); })) << "no browser was started";
    EXPECT_EQ(ReadFile(browser.Received()), moved);
}

// Over a link the engine's menu stays as it is: its last item copies the
// link's address ("Copy Link Location"), and nothing comes after it.
TEST_F(ShownAddressTest, ALinksMenuKeepsCopyingTheLinkAndGainsNothing) {
    server.On("/", LoopbackServer::Page("<!DOCTYPE html><title>Links</title><style>body { margin: 0 }</style>"
                                        "<a href='/linked' style='display: block; height: 100vh'>the whole page</a>"));
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Choose(LastItem));
    EXPECT_TRUE(RunUntil([&] { return ClipboardText() == server.Uri("/linked"); }))
        << "the clipboard holds \"" << ClipboardText() << "\"";
    RunFor(500ms);
    EXPECT_FALSE(std::filesystem::exists(browser.Received())) << "the link went to the browser";
}

}  // namespace
}  // namespace nimbrel::testing
