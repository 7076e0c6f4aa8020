// The idle refresh and a person using another program: the keyboard stays
// with them, the window asks for attention and comes forward once they
// pause; with nobody at the desktop it comes forward at once. X11: keys
// typed with xdotool into xev, the other program, and the focus read from
// the window manager.

#include <gio/gio.h>

#include <algorithm>
#include <fstream>

#include "ComingForward.h"
#include "WindowFixture.h"

// After the test framework: Xlib's macros would clash with its names.
#include <gdk/x11/gdkx.h>
#undef None

namespace nimbrel::testing {
namespace {

class ComingForwardTest : public WindowTest {
protected:
    void SetUp() override {
        if (!GDK_IS_X11_DISPLAY(gdk_display_get_default()))
            GTEST_SKIP() << "types into another program with xdotool and reads the X11 window manager's focus";
        WindowTest::SetUp();
        ASSERT_TRUE(RunUntil([&] { return IsMaximized() && x11::ActiveWindow() == Nimbrel(); }))
            << "the window never had the focus";
    }
    void TearDown() override {
        if (other_) {
            g_subprocess_force_exit(other_);
            g_subprocess_wait(other_, nullptr, nullptr);
            g_clear_object(&other_);
        }
        WindowTest::TearDown();
    }

    x11::WindowId Nimbrel() const {
        return XidOf(gtk_native_get_surface(GTK_NATIVE(window_->Window())));
    }

    // Another program's window, mapped over the window and given the focus
    // by the window manager, as a newly opened window is.
    void OpenOtherProgram() {
        g_autoptr(GSubprocessLauncher) launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE);
        g_subprocess_launcher_set_stdout_file_path(launcher, (scratch.Path() / "xev.out").c_str());
        const char* argv[] = {"xev", "-geometry", "400x300+200+200", "-event", "keyboard", nullptr};
        g_autoptr(GError) error = nullptr;
        other_ = g_subprocess_launcher_spawnv(launcher, argv, &error);
        ASSERT_TRUE(other_) << error->message;
        ASSERT_TRUE(RunUntil([&] {
            const auto windows = x11::WindowsNamed("Event Tester");
            if (windows.size() != 1 || x11::ActiveWindow() != windows.front()) return false;
            otherWindow_ = windows.front();
            return true;
        }, 15s)) << "the other program's window never had the focus";
        x11::PointerToCorner();
    }

    // The keys that reached the other program.
    int KeysReceived() const {
        std::ifstream out(scratch.Path() / "xev.out");
        int keys = 0;
        for (std::string line; std::getline(out, line);) keys += line.starts_with("KeyPress event");
        return keys;
    }

    bool DemandsAttention() const {
        const auto state = x11::WindowState(Nimbrel());
        return std::find(state.begin(), state.end(), "_NET_WM_STATE_DEMANDS_ATTENTION") != state.end();
    }

    GSubprocess* other_ = nullptr;
    x11::WindowId otherWindow_ = 0;
};

// A key every half second, before, across and after the refresh: each lands
// in the other program, which keeps the focus; the window is marked. Once
// the typing stops, the window comes forward and the mark goes.
TEST_F(ComingForwardTest, APersonTypingElsewhereKeepsTheKeyboard) {
    ASSERT_NO_FATAL_FAILURE(OpenOtherProgram());
    const int before = server.Count("/");
    constexpr int Keys = 10;
    for (int key = 0; key < Keys; ++key) {
        x11::Type({"a"});
        RunFor(500ms);
        if (key == 3) TickToTheIdleRefresh();
        EXPECT_EQ(x11::ActiveWindow(), otherWindow_) << "the focus moved after key " << key + 1;
    }
    EXPECT_TRUE(server.WaitForRequest("/", before)) << "the page was not refreshed at once";
    EXPECT_TRUE(RunUntil([&] { return KeysReceived() == Keys; }, 3s))
        << KeysReceived() << " of " << Keys << " keys reached the program the person was typing in";
    EXPECT_TRUE(DemandsAttention()) << "the window does not ask for attention";

    EXPECT_TRUE(RunUntil([&] { return x11::ActiveWindow() == Nimbrel(); },
                         ComingForward::PauseBeforeComingForward + 5s))
        << "the window did not come forward once the person paused";
    EXPECT_TRUE(RunUntil([&] { return !DemandsAttention(); })) << "the mark stays";
}

// The monitor on its own: nobody has typed or clicked for a while, and the
// refresh brings the window forward at once.
TEST_F(ComingForwardTest, WithNobodyAtTheDesktopTheRefreshBringsTheWindowForward) {
    ASSERT_NO_FATAL_FAILURE(OpenOtherProgram());
    RunFor(ComingForward::PauseBeforeComingForward + 1s);
    ASSERT_EQ(x11::ActiveWindow(), otherWindow_);
    TickToTheIdleRefresh();
    EXPECT_TRUE(RunUntil([&] { return x11::ActiveWindow() == Nimbrel(); }, 3s))
        << "the window did not come forward at the refresh";
    EXPECT_FALSE(DemandsAttention());
}

}  // namespace
}  // namespace nimbrel::testing
