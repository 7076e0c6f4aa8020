// The window as it starts on each display system: maximized on the whole
// screen, whatever the screen's scale, and, restored, its normal size inside
// the screen. Read from outside the program: on X11 from the window manager
// (xwininfo, the frame's and the work area's properties), on Wayland from
// the window's extents on the accessibility bus.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>

#include "Display.h"
#include "Program.h"

namespace nimbrel::testing {
namespace {

struct Rect {
    int X = 0, Y = 0, Width = 0, Height = 0;
    bool operator==(const Rect&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rect& rect) {
    return out << rect.Width << "x" << rect.Height << "+" << rect.X << "+" << rect.Y;
}

// The numbers after the "=" of an xprop line such as
// "_NET_FRAME_EXTENTS(CARDINAL) = 1, 1, 25, 4".
std::vector<int> PropertyNumbers(const std::vector<std::string>& xprop) {
    const std::string line = CommandOutput(xprop);
    std::vector<int> numbers;
    if (const auto equals = line.find('='); equals != std::string::npos) {
        std::istringstream values(line.substr(equals + 1));
        for (std::string value; std::getline(values, value, ',');) numbers.push_back(std::atoi(value.c_str()));
    }
    return numbers;
}

// The window with the frame round it: on X11 the client area xwininfo finds
// ("Absolute upper-left X:  12") and the window manager's frame extents.
Rect Outer(x11::WindowId window) {
    if (OnWayland()) {
        const wayland::Extents extents = wayland::WindowExtents(window);
        return {extents.X, extents.Y, extents.Width, extents.Height};
    }
    std::map<std::string, int> values;
    std::istringstream lines(CommandOutput({"xwininfo", "-id", std::to_string(window)}));
    for (std::string line; std::getline(lines, line);)
        if (const auto colon = line.find(':'); colon != std::string::npos && line.find_first_not_of(' ') < colon)
            values[line.substr(line.find_first_not_of(' '), colon - line.find_first_not_of(' '))] =
                std::atoi(line.c_str() + colon + 1);
    auto frame = PropertyNumbers({"xprop", "-id", std::to_string(window), "_NET_FRAME_EXTENTS"});
    frame.resize(4);
    return {values["Absolute upper-left X"] - frame[0], values["Absolute upper-left Y"] - frame[2],
            values["Width"] + frame[0] + frame[1], values["Height"] + frame[2] + frame[3]};
}

// The room the screen leaves for windows.
Rect WorkArea() {
    if (OnWayland()) {
        const auto [width, height] = wayland::LogicalScreenSize();
        return {0, 0, width, height};
    }
    auto area = PropertyNumbers({"xprop", "-root", "_NET_WORKAREA"});
    area.resize(4);
    return {area[0], area[1], area[2], area[3]};
}

// The whole screen, which a window full screen covers, panels and all.
Rect Screen() {
    if (OnWayland()) {
        const auto [width, height] = wayland::LogicalScreenSize();
        return {0, 0, width, height};
    }
    std::map<std::string, int> values;
    std::istringstream lines(CommandOutput({"xwininfo", "-root"}));
    for (std::string line; std::getline(lines, line);)
        if (const auto colon = line.find(':'); colon != std::string::npos && line.find_first_not_of(' ') < colon)
            values[line.substr(line.find_first_not_of(' '), colon - line.find_first_not_of(' '))] =
                std::atoi(line.c_str() + colon + 1);
    return {0, 0, values["Width"], values["Height"]};
}

// What a window manager reads of a window before it offers to maximize it
// (X11): the least and largest sizes the window allows, and the actions the
// window manager then allows it.
struct Maximizable {
    std::string MinimumSize, MaximumSize;  // "794 by 590", empty when not given
    bool Horizontally = false, Vertically = false;
};

Maximizable MaximizableOf(x11::WindowId window) {
    Maximizable read;
    std::istringstream hints(CommandOutput({"xprop", "-id", std::to_string(window), "WM_NORMAL_HINTS"}));
    for (std::string line; std::getline(hints, line);) {
        const auto colon = line.find(": ");
        if (colon == std::string::npos) continue;
        if (line.find("minimum size") != std::string::npos) read.MinimumSize = line.substr(colon + 2);
        if (line.find("maximum size") != std::string::npos) read.MaximumSize = line.substr(colon + 2);
    }
    const std::string actions = CommandOutput({"xprop", "-id", std::to_string(window), "_NET_WM_ALLOWED_ACTIONS"});
    read.Horizontally = actions.find("_NET_WM_ACTION_MAXIMIZE_HORZ") != std::string::npos;
    read.Vertically = actions.find("_NET_WM_ACTION_MAXIMIZE_VERT") != std::string::npos;
    return read;
}

class MaximizedStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        pid = program.Launch();
        ASSERT_TRUE(WaitForWindow(pid)) << "no window";
        window = x11::WindowsNamed(Caption).front();
    }
    void TearDown() override {
        if (pid > 0) Stop(pid);
    }

    LoopbackServer server;
    Installation program{server};
    pid_t pid = -1;
    x11::WindowId window = 0;
};

TEST_F(MaximizedStartTest, TheWindowStartsMaximizedOnTheWholeScreen) {
    const Rect area = WorkArea();
    ASSERT_GT(area.Width, 0) << "the screen's size cannot be read";
    Rect outer;
    EXPECT_TRUE(RunUntil([&] { return (outer = Outer(window)) == area; }, 15s))
        << "the window is " << outer << " on a screen of " << area;
    // And stays so: a late change of border must not undo it.
    RunFor(1s);
    EXPECT_EQ(Outer(window), area);
}

// Restored by the desktop's own key (mutter's Super+Down), the window takes
// its normal size, or as much of it as the screen holds, wholly on the
// screen. X11's restore is read by the menu bar's tests: openbox has no key
// for it.
TEST_F(MaximizedStartTest, RestoredTheWholeWindowIsOnTheScreen) {
    if (!OnWayland()) GTEST_SKIP() << "restored by mutter's key";
    const Rect area = WorkArea();
    ASSERT_TRUE(RunUntil([&] { return Outer(window) == area; }, 15s)) << "never maximized";
    ASSERT_TRUE(RunUntil([&] { return x11::ActiveWindow() == window; }, 15s)) << "the window has no focus";
    x11::Type({"Super_L+Down"});
    Rect outer;
    ASSERT_TRUE(RunUntil([&] { return (outer = Outer(window)) != area && outer.Width > 0; }, 10s))
        << "still maximized";
    // The size settles over a few frames.
    RunFor(1s);
    outer = Outer(window);
    EXPECT_LE(outer.Width, 794);
    EXPECT_LE(outer.Height, 548 + 60) << "taller than the normal size and a title bar";
    EXPECT_GE(outer.X, area.X);
    EXPECT_GE(outer.Y, area.Y);
    EXPECT_LE(outer.X + outer.Width, area.X + area.Width) << outer << " reaches past the screen " << area;
    EXPECT_LE(outer.Y + outer.Height, area.Y + area.Height) << outer << " reaches past the screen " << area;
}

// A person's double-click on the title bar, which openbox's is to maximize
// and to restore.
void DoubleClickTitle(x11::WindowId window) {
    auto frame = PropertyNumbers({"xprop", "-id", std::to_string(window), "_NET_FRAME_EXTENTS"});
    frame.resize(4);
    const Rect outer = Outer(window);
    CommandOutput({"xdotool", "mousemove", std::to_string(outer.X + outer.Width / 2),
                   std::to_string(outer.Y + std::max(1, frame[2] / 2)), "click", "--repeat", "2", "--delay", "100",
                   "1"});
    x11::PointerToCorner();
}

// Restored, the window goes back to maximized by the desktop's own means
// (openbox: a double-click on the title; mutter: Super+Up), as often as
// asked, and F11 fills the whole screen from the normal state too.
TEST_F(MaximizedStartTest, RestoredTheWindowMaximizesAgainAndFillsTheScreen) {
    const Rect area = WorkArea();
    const Rect screen = Screen();
    ASSERT_TRUE(RunUntil([&] { return Outer(window) == area; }, 15s)) << "never maximized";
    ASSERT_TRUE(RunUntil([&] { return x11::ActiveWindow() == window; }, 15s)) << "the window has no focus";
    x11::PointerToCorner();
    const auto restore = [&] {
        if (OnWayland()) x11::Type({"Super_L+Down"});
        else DoubleClickTitle(window);
        Rect outer;
        EXPECT_TRUE(RunUntil([&] { return (outer = Outer(window)) != area && outer.Width > 0; }, 10s))
            << "still maximized";
        RunFor(1s);  // the size settles over a few frames
    };
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        restore();
        if (!OnWayland()) {
            const Maximizable read = MaximizableOf(window);
            EXPECT_NE(read.MinimumSize, read.MaximumSize) << "the window manager reads a window of fixed size";
            EXPECT_TRUE(read.Horizontally && read.Vertically) << "the window manager offers no maximize";
        }
        if (OnWayland()) x11::Type({"Super_L+Up"});
        else DoubleClickTitle(window);
        Rect outer;
        EXPECT_TRUE(RunUntil([&] { return (outer = Outer(window)) == area; }, 10s))
            << "the window is " << outer << " on a screen of " << area;
    }

    restore();
    const Rect normal = Outer(window);
    x11::Type({"F11"});
    Rect outer;
    EXPECT_TRUE(RunUntil([&] { return (outer = Outer(window)) == screen; }, 10s))
        << "full screen the window is " << outer << " on a screen of " << screen;
    x11::Type({"F11"});
    EXPECT_TRUE(RunUntil([&] { return (outer = Outer(window)).Width == normal.Width; }, 10s))
        << "back from full screen the window is " << outer << ", not " << normal;
}

}  // namespace
}  // namespace nimbrel::testing
