#include "Harness.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "Display.h"
#include "Endpoints.h"

namespace nimbrel::testing {

std::string CommandOutput(std::vector<std::string> argv) {
    std::vector<char*> arguments;
    for (auto& word : argv) arguments.push_back(word.data());
    arguments.push_back(nullptr);
    g_autofree char* out = nullptr;
    if (!g_spawn_sync(nullptr, arguments.data(), nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL),
                      nullptr, nullptr, &out, nullptr, nullptr, nullptr))
        return {};
    return out ? out : "";
}

bool RunUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
    }
    return true;
}

void RunFor(std::chrono::milliseconds time) {
    RunUntil([] { return false; }, time);
}

void WriteSettingsFor(const LoopbackServer& server, const std::filesystem::path& file, const std::string& extraLines) {
    WriteSettingsFor(server.HostAndPort(), file, extraLines);
}

void WriteSettingsFor(const std::string& hostAndPort, const std::filesystem::path& file,
                      const std::string& extraLines) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file);
    out << "[endpoints]\n";
    for (std::size_t i = 0; i < EndpointCount; ++i)
        out << EndpointName(static_cast<Endpoint>(i)) << '=' << hostAndPort << '\n';
    out << extraLines;
}

void CopyLocalPages(const std::filesystem::path& directory) {
    for (const char* page : {"DroughtWatch.htm", "WaterWatch.htm", "WeatherWarnings.htm", "LocalPages.css", "nimbrel.svg"})
        std::filesystem::copy_file(std::filesystem::path(NIMBREL_DATA_DIR) / page, directory / page,
                                   std::filesystem::copy_options::overwrite_existing);
}

std::vector<GtkWindow*> Toplevels(GType type, bool shownOnly) {
    std::vector<GtkWindow*> windows;
    GListModel* toplevels = gtk_window_get_toplevels();  // owned by GTK
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
        g_autoptr(GObject) window = G_OBJECT(g_list_model_get_item(toplevels, i));
        if (G_TYPE_CHECK_INSTANCE_TYPE(window, type) && (!shownOnly || gtk_widget_get_visible(GTK_WIDGET(window))))
            windows.push_back(GTK_WINDOW(window));  // GTK keeps its own reference
    }
    return windows;
}

std::vector<std::string> OpenMessages() {
    std::vector<std::string> texts;
    for (GtkWindow* window : Toplevels(GTK_TYPE_MESSAGE_DIALOG)) {
        g_autofree char* text = nullptr;
        g_object_get(window, "text", &text, nullptr);
        EXPECT_STREQ(gtk_window_get_title(window), "Nimbrel");
        EXPECT_TRUE(gtk_window_get_modal(window));
        texts.emplace_back(text ? text : "");
    }
    return texts;
}

// GtkDialog is deprecated from GTK 4.10 on; GTK 4.8's dialogs have no
// successor that a test can answer.
void Answer(gpointer dialog, int response) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_dialog_response(GTK_DIALOG(dialog), response);
    G_GNUC_END_IGNORE_DEPRECATIONS
}

void CloseMessages() {
    // The OK button is the only way out; press it as a person would.
    for (GtkWindow* dialog : Toplevels(GTK_TYPE_MESSAGE_DIALOG, false))
        Answer(dialog, GTK_RESPONSE_OK);
    RunFor(50ms);
}

namespace x11 {
namespace {

std::string Output(const std::vector<const char*>& argv) {
    return CommandOutput(std::vector<std::string>(argv.begin(), argv.end()));
}

// Every window id in an xprop or xdotool line, hexadecimal or decimal.
std::vector<WindowId> Ids(const std::string& text, bool afterHash) {
    std::vector<WindowId> ids;
    std::string_view rest = text;
    if (afterHash) {
        const auto hash = rest.find('#');
        if (hash == std::string_view::npos) return ids;
        rest.remove_prefix(hash + 1);
    }
    g_auto(GStrv) words = g_strsplit_set(std::string(rest).c_str(), " ,\n", -1);
    for (char** word = words; *word; ++word)
        if (**word) ids.push_back(std::strtoul(*word, nullptr, 0));
    return ids;
}

}  // namespace

std::vector<WindowId> WindowsNamed(const std::string& name) {
    if (OnWayland()) return wayland::WindowsNamed(name);
    g_autofree char* escaped = g_regex_escape_string(name.c_str(), -1);
    const std::string pattern = "^" + std::string(escaped) + "$";
    return Ids(Output({"xdotool", "search", "--onlyvisible", "--name", pattern.c_str()}), false);
}

WindowId ActiveWindow() {
    if (OnWayland()) return wayland::ActiveWindow();
    const auto ids = Ids(Output({"xprop", "-root", "_NET_ACTIVE_WINDOW"}), true);
    return ids.empty() ? 0 : ids.front();
}

std::vector<WindowId> Stacking() {
    if (OnWayland()) return wayland::Stacking();
    return Ids(Output({"xprop", "-root", "_NET_CLIENT_LIST_STACKING"}), true);
}

bool IsViewable(WindowId window) {
    if (OnWayland()) return wayland::IsViewable(window);
    const std::string id = std::to_string(window);
    return Output({"xwininfo", "-id", id.c_str()}).find("Map State: IsViewable") != std::string::npos;
}

std::vector<std::string> WindowState(WindowId window) {
    if (OnWayland()) return wayland::WindowState(window);
    const std::string id = std::to_string(window);
    const std::string line = Output({"xprop", "-id", id.c_str(), "_NET_WM_STATE"});
    std::vector<std::string> atoms;
    const auto equals = line.find('=');
    if (equals == std::string::npos) return atoms;
    g_auto(GStrv) words = g_strsplit_set(line.substr(equals + 1).c_str(), " ,\n", -1);
    for (char** word = words; *word; ++word)
        if (**word) atoms.emplace_back(*word);
    return atoms;
}

bool IsSeenOnTop(WindowId window) {
    const auto stacking = Stacking();
    return IsViewable(window) && !stacking.empty() && stacking.back() == window && ActiveWindow() == window;
}

void Type(const std::vector<const char*>& keys) {
    if (OnWayland()) return wayland::Type(keys);
    std::vector<const char*> argv{"xdotool", "key", "--delay", "100"};
    argv.insert(argv.end(), keys.begin(), keys.end());
    Output(argv);
}

void PointerToCorner() {
    if (OnWayland()) return wayland::PointerToCorner();
    Output({"xdotool", "mousemove", "0", "0"});
}

}  // namespace x11

std::string FileUri(const std::filesystem::path& path) {
    g_autofree char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    return uri;
}

}  // namespace nimbrel::testing
