// Coming to the front after the idle refresh, as each display system lets a
// window: on X11 the window manager raises it; on Wayland the compositor
// raises only a window whose request carries a person's input, and marks any
// other as needing attention.

#include <memory>

#include "Display.h"
#include "WindowFixture.h"

namespace nimbrel::testing {
namespace {

// What mutter logs when it marks a window, and when it minimizes one.
constexpr const char* MarkedAsNeedingAttention = ": Marking W[0-9]+ as needing attention$";
constexpr const char* Minimized = "Minimizing window W[0-9]+|minimization of focus window W[0-9]+";

struct WindowDestroyer {
    void operator()(GtkWindow* window) const { gtk_window_destroy(window); }
};
using OwnedWindow = std::unique_ptr<GtkWindow, WindowDestroyer>;

// Another program's window, maximized over the monitor, with the focus.
OwnedWindow CoverWithAnotherWindow() {
    OwnedWindow other(GTK_WINDOW(gtk_window_new()));
    gtk_window_set_title(other.get(), "another program");
    gtk_window_maximize(other.get());
    gtk_window_present(other.get());
    EXPECT_TRUE(RunUntil([&] { return gtk_window_is_active(other.get()) && gtk_window_is_maximized(other.get()); }))
        << "the other window did not take the focus";
    return other;
}

class DisplaySystemTest : public WindowTest {};

TEST_F(DisplaySystemTest, IdleRefreshBehindAnotherWindowReloadsAndComesForward) {
    ASSERT_TRUE(RunUntil([&] { return IsMaximized() && gtk_window_is_active(window_->Window()); }));
    const OwnedWindow other = CoverWithAnotherWindow();
    const CompositorLog compositor;
    const int before = server.Count("/");
    TickToTheIdleRefresh();
    EXPECT_TRUE(server.WaitForRequest("/", before)) << "the page was not reloaded";
    if (!OnWayland()) {
        EXPECT_TRUE(RunUntil([&] { return gtk_window_is_active(window_->Window()); })) << "not in front";
        EXPECT_TRUE(IsMaximized());
        return;
    }
    EXPECT_TRUE(compositor.WaitFor(MarkedAsNeedingAttention)) << "no request reached the compositor:\n"
                                                             << compositor.Since();
    RunFor(300ms);
    EXPECT_TRUE(IsMaximized());
    EXPECT_TRUE(OpenMessages().empty());
    GTEST_SKIP() << "on Wayland a window comes to the front only with an activation token from a person's input; "
                 << "the compositor marked it as needing attention instead"
                 << (gtk_window_is_active(window_->Window()) ? " (and raised it all the same)" : "");
}

// Wayland never tells a window that it is minimized, and a window there
// cannot restore itself: the refresh reloads, keeps the state GTK knows, and
// leaves the rest to the compositor.
TEST_F(DisplaySystemTest, IdleRefreshOfAMinimizedWindowOnWaylandReloadsAndAsksForAttention) {
    if (!OnWayland()) GTEST_SKIP() << "X11 reports minimizing: see IdleRefreshReloadsAndBringsAMinimizedWindowBackMaximized";
    ASSERT_TRUE(RunUntil([&] { return IsMaximized(); }));
    const CompositorLog compositor;
    gtk_window_minimize(window_->Window());
    ASSERT_TRUE(compositor.WaitFor(Minimized)) << compositor.Since();
    RunFor(300ms);

    const int before = server.Count("/");
    TickToARefreshAt(IdleWatchdog::RefreshSeconds);
    EXPECT_TRUE(server.WaitForRequest("/", before)) << "the page was not reloaded";
    EXPECT_TRUE(compositor.WaitFor(MarkedAsNeedingAttention)) << compositor.Since();
    RunFor(300ms);
    EXPECT_TRUE(IsMaximized()) << "the state GTK knows was lost";
    EXPECT_TRUE(OpenMessages().empty());
    if (window_->IsMinimized()) GTEST_SKIP() << "this GTK reports minimizing on Wayland";
    GTEST_SKIP() << "on Wayland a minimized window is restored only by the compositor, "
                 << "with an activation token from a person's input; it marked the window as needing attention";
}

}  // namespace
}  // namespace nimbrel::testing
