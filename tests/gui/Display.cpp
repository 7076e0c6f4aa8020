#include "Display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "Harness.h"

namespace nimbrel::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* RemoteDesktop = "org.gnome.Mutter.RemoteDesktop";
constexpr const char* RemoteDesktopSession = "org.gnome.Mutter.RemoteDesktop.Session";
constexpr int CallTimeoutMs = 5000;

// One remote desktop session for the life of the test program: mutter ends
// it, and its devices, when the connection that made it closes.
class VirtualSeat {
public:
    static VirtualSeat& Get() {
        static VirtualSeat seat;
        return seat;
    }

    void Key(guint keyval, bool pressed) {
        Call("NotifyKeyboardKeysym", g_variant_new("(ub)", keyval, pressed));
    }
    void MovePointer(double dx, double dy) { Call("NotifyPointerMotionRelative", g_variant_new("(dd)", dx, dy)); }

private:
    VirtualSeat() {
        g_autoptr(GError) error = nullptr;
        bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        if (!bus_) {
            ADD_FAILURE() << "no session bus: " << error->message;
            return;
        }
        g_autoptr(GVariant) created =
            g_dbus_connection_call_sync(bus_, RemoteDesktop, "/org/gnome/Mutter/RemoteDesktop", RemoteDesktop,
                                        "CreateSession", nullptr, G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE,
                                        CallTimeoutMs, nullptr, &error);
        if (!created) {
            ADD_FAILURE() << "mutter made no remote desktop session: " << error->message;
            return;
        }
        const char* path = nullptr;
        g_variant_get(created, "(&o)", &path);
        session_ = path;
        if (Call("Start", nullptr)) {
            // The devices appear a moment after the start, and mutter gives
            // a window the keyboard focus only once a key has been pressed
            // since: a lone Shift, before any window exists, which no window
            // receives.
            std::this_thread::sleep_for(500ms);
            Key(GDK_KEY_Shift_L, true);
            Key(GDK_KEY_Shift_L, false);
            std::this_thread::sleep_for(200ms);
        }
    }

    bool Call(const char* method, GVariant* parameters) {
        if (!bus_ || session_.empty()) {
            if (parameters) g_variant_unref(g_variant_ref_sink(parameters));
            return false;
        }
        g_autoptr(GError) error = nullptr;
        g_autoptr(GVariant) reply =
            g_dbus_connection_call_sync(bus_, RemoteDesktop, session_.c_str(), RemoteDesktopSession, method, parameters,
                                        nullptr, G_DBUS_CALL_FLAGS_NONE, CallTimeoutMs, nullptr, &error);
        if (!reply) ADD_FAILURE() << "remote desktop " << method << ": " << error->message;
        return reply != nullptr;
    }

    GDBusConnection* bus_ = nullptr;  // kept for the life of the program
    std::string session_;
};

// "alt+F4" pressed in order and released in reverse.
void PressChord(const std::string& chord) {
    std::vector<guint> keys;
    g_auto(GStrv) names = g_strsplit(chord.c_str(), "+", -1);
    for (char** name = names; *name; ++name) {
        std::string key = *name;
        if (key == "alt") key = "Alt_L";
        if (key == "ctrl") key = "Control_L";
        if (key == "shift") key = "Shift_L";
        const guint keyval = gdk_keyval_from_name(key.c_str());
        if (keyval == GDK_KEY_VoidSymbol) {
            ADD_FAILURE() << "no key named " << key;
            return;
        }
        keys.push_back(keyval);
    }
    for (guint key : keys) VirtualSeat::Get().Key(key, true);
    for (auto key = keys.rbegin(); key != keys.rend(); ++key) VirtualSeat::Get().Key(*key, false);
}

GDBusConnection* AccessibilityBus() {
    static GDBusConnection* bus = [] () -> GDBusConnection* {
        g_autoptr(GError) error = nullptr;
        g_autoptr(GVariant) address = g_dbus_connection_call_sync(
            g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr), "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
            "GetAddress", nullptr, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, CallTimeoutMs, nullptr, &error);
        if (!address) {
            ADD_FAILURE() << "no accessibility bus: " << error->message;
            return nullptr;
        }
        const char* text = nullptr;
        g_variant_get(address, "(&s)", &text);
        GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
            text, GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                       G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        if (!connection) ADD_FAILURE() << "cannot reach the accessibility bus: " << error->message;
        return connection;
    }();
    return bus;
}

// The (bus name, object path) of an accessible object's children.
std::vector<std::pair<std::string, std::string>> Children(const std::string& name, const std::string& path) {
    std::vector<std::pair<std::string, std::string>> children;
    g_autoptr(GVariant) reply =
        g_dbus_connection_call_sync(AccessibilityBus(), name.c_str(), path.c_str(), "org.a11y.atspi.Accessible",
                                    "GetChildren", nullptr, G_VARIANT_TYPE("(a(so))"), G_DBUS_CALL_FLAGS_NONE,
                                    CallTimeoutMs, nullptr, nullptr);
    if (!reply) return children;  // an application that has just ended
    g_autoptr(GVariantIter) iter = nullptr;
    g_variant_get(reply, "(a(so))", &iter);
    const char* child = nullptr;
    const char* childPath = nullptr;
    while (g_variant_iter_next(iter, "(&s&o)", &child, &childPath)) children.emplace_back(child, childPath);
    return children;
}

std::string AccessibleName(const std::string& name, const std::string& path) {
    g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
        AccessibilityBus(), name.c_str(), path.c_str(), "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.a11y.atspi.Accessible", "Name"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
        CallTimeoutMs, nullptr, nullptr);
    if (!reply) return {};
    g_autoptr(GVariant) value = nullptr;
    g_variant_get(reply, "(v)", &value);
    return g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ? g_variant_get_string(value, nullptr) : "";
}

constexpr guint AtspiStateActive = 1;
constexpr guint AtspiStateShowing = 24;

bool HasState(const std::string& name, const std::string& path, guint state) {
    g_autoptr(GVariant) reply =
        g_dbus_connection_call_sync(AccessibilityBus(), name.c_str(), path.c_str(), "org.a11y.atspi.Accessible",
                                    "GetState", nullptr, G_VARIANT_TYPE("(au)"), G_DBUS_CALL_FLAGS_NONE,
                                    CallTimeoutMs, nullptr, nullptr);
    if (!reply) return false;
    g_autoptr(GVariant) words = g_variant_get_child_value(reply, 0);
    gsize count = 0;
    const auto* bits = static_cast<const guint32*>(g_variant_get_fixed_array(words, &count, sizeof(guint32)));
    return count > state / 32 && (bits[state / 32] >> (state % 32) & 1);
}

using AccessibleObject = std::pair<std::string, std::string>;  // bus name, object path

// The showing top-level windows of every program on the accessibility bus.
std::vector<AccessibleObject> ShowingWindows() {
    std::vector<AccessibleObject> windows;
    if (!AccessibilityBus()) return windows;
    for (const auto& [application, root] : Children("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"))
        for (const auto& window : Children(application, root))
            if (HasState(window.first, window.second, AtspiStateShowing)) windows.push_back(window);
    return windows;
}

// Tests hold windows by number, as on X11: each object gets one for good.
std::vector<AccessibleObject>& KnownObjects() {
    static std::vector<AccessibleObject> objects;
    return objects;
}

x11::WindowId IdOf(const AccessibleObject& object) {
    auto& known = KnownObjects();
    const auto found = std::find(known.begin(), known.end(), object);
    if (found != known.end()) return static_cast<x11::WindowId>(found - known.begin()) + 1;
    known.push_back(object);
    return known.size();
}

const AccessibleObject* ObjectOf(x11::WindowId id) {
    const auto& known = KnownObjects();
    return id >= 1 && id <= known.size() ? &known[id - 1] : nullptr;
}

// The devices exist before any window does, so that the first window mapped
// gets the keyboard focus as it would on a person's desktop.
class SeatEnvironment : public ::testing::Environment {
public:
    void SetUp() override { PrepareSeat(); }
};
const auto* const RegisteredSeat = ::testing::AddGlobalTestEnvironment(new SeatEnvironment);

}  // namespace

bool OnWayland() {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* x11 = std::getenv("DISPLAY");
    return wayland && *wayland && !(x11 && *x11);
}

void PrepareSeat() {
    // Only mutter makes virtual devices; weston's headless backend has no seat.
    const char* compositor = std::getenv("NIMBREL_COMPOSITOR");
    if (OnWayland() && compositor && std::string_view(compositor) == "mutter") VirtualSeat::Get();
}

void ShareDisplayWith(const std::filesystem::path& runtimeDirectory) {
    if (!OnWayland()) return;
    const std::filesystem::path socket = std::getenv("WAYLAND_DISPLAY");
    if (socket.is_absolute()) return;
    std::error_code error;
    std::filesystem::create_symlink(std::filesystem::path(g_get_user_runtime_dir()) / socket, runtimeDirectory / socket,
                                    error);
    EXPECT_FALSE(error) << "cannot share the display: " << error.message();
}

namespace wayland {

std::vector<x11::WindowId> WindowsNamed(const std::string& name) {
    std::vector<x11::WindowId> ids;
    for (const auto& window : ShowingWindows())
        if (AccessibleName(window.first, window.second) == name) ids.push_back(IdOf(window));
    return ids;
}

x11::WindowId ActiveWindow() {
    for (const auto& window : ShowingWindows())
        if (HasState(window.first, window.second, AtspiStateActive)) return IdOf(window);
    return 0;
}

std::vector<x11::WindowId> Stacking() {
    std::vector<x11::WindowId> ids;
    const x11::WindowId active = ActiveWindow();
    for (const auto& window : ShowingWindows())
        if (IdOf(window) != active) ids.push_back(IdOf(window));
    if (active) ids.push_back(active);
    return ids;
}

bool IsViewable(x11::WindowId window) {
    const auto* object = ObjectOf(window);
    return object && HasState(object->first, object->second, AtspiStateShowing);
}

std::vector<std::string> WindowState(x11::WindowId window) {
    const auto* object = ObjectOf(window);
    const char* screen = std::getenv("NIMBREL_SCREEN_SIZE");
    if (!object || !screen) return {};
    g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
        AccessibilityBus(), object->first.c_str(), object->second.c_str(), "org.a11y.atspi.Component", "GetExtents",
        g_variant_new("(u)", 0u), G_VARIANT_TYPE("((iiii))"), G_DBUS_CALL_FLAGS_NONE, CallTimeoutMs, nullptr, nullptr);
    if (!reply) return {};
    int x = 0, y = 0, width = 0, height = 0;
    g_variant_get(reply, "((iiii))", &x, &y, &width, &height);
    if (std::to_string(width) + "x" + std::to_string(height) != screen) return {};
    return {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"};
}

void Type(const std::vector<const char*>& keys) {
    bool first = true;
    for (const char* key : keys) {
        if (!first) std::this_thread::sleep_for(100ms);  // a person's pace
        first = false;
        PressChord(key);
    }
}

// Into the top left corner, however far away the pointer is.
void PointerToCorner() { VirtualSeat::Get().MovePointer(-100000, -100000); }

}  // namespace wayland

CompositorLog::CompositorLog() { start_ = Since().size(); }

std::string CompositorLog::Since() const {
    const char* path = std::getenv("NIMBREL_COMPOSITOR_LOG");
    const std::string text = path ? ReadFile(path) : std::string();
    return text.size() > start_ ? text.substr(start_) : std::string();
}

bool CompositorLog::WaitFor(const std::string& pattern, std::chrono::milliseconds timeout) const {
    return RunUntil([&] {
        return g_regex_match_simple(pattern.c_str(), Since().c_str(), G_REGEX_MULTILINE, GRegexMatchFlags(0));
    }, timeout);
}

}  // namespace nimbrel::testing
