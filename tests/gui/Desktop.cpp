#include "Desktop.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "Endpoints.h"

namespace nimbrel::testing {
namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    g_auto(GStrv) parts = g_strsplit(text.c_str(), "\n", -1);
    for (char** line = parts; *line; ++line)
        if (**line) lines.emplace_back(*line);
    return lines;
}

}  // namespace

bool OnX11() {
    const char* display = g_getenv("DISPLAY");
    const char* backend = g_getenv("GDK_BACKEND");
    if (!display || !*display) return false;
    if (backend && *backend) return g_str_has_prefix(backend, "x11");
    // GTK prefers Wayland where both are offered.
    return !g_getenv("WAYLAND_DISPLAY");
}

std::vector<x11::WindowId> WindowsOf(pid_t pid) {
    std::vector<x11::WindowId> windows;
    for (const auto& line : Lines(CommandOutput({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)})))
        windows.push_back(std::strtoul(line.c_str(), nullptr, 10));
    return windows;
}

bool HasState(x11::WindowId window, const std::string& atom) {
    for (const auto& state : x11::WindowState(window))
        if (state == atom) return true;
    return false;
}

bool ReadyForTyping(x11::WindowId window) {
    if (!RunUntil([&] { return x11::IsSeenOnTop(window); }, 15s)) return false;
    x11::PointerToCorner();
    return true;
}

std::pair<int, int> WindowSize(x11::WindowId window) {
    int width = 0, height = 0;
    for (const auto& line : Lines(CommandOutput({"xdotool", "getwindowgeometry", "--shell", std::to_string(window)}))) {
        if (line.starts_with("WIDTH=")) width = std::stoi(line.substr(6));
        if (line.starts_with("HEIGHT=")) height = std::stoi(line.substr(7));
    }
    return {width, height};
}

void ClickInWebView(x11::WindowId window, int button) {
    const std::string id = std::to_string(window);
    const auto [width, height] = WindowSize(window);
    CommandOutput({"xdotool", "mousemove", "--window", id, std::to_string(width / 2), std::to_string(height * 3 / 4)});
    RunFor(200ms);
    CommandOutput({"xdotool", "click", std::to_string(button)});
}

}  // namespace nimbrel::testing
