#include "Harness.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "Display.h"
#include "Endpoints.h"

namespace nimbrel::testing {
namespace {

// A 1 by 1 GIF: every image path gets it, whatever its extension says.
constexpr unsigned char Gif[] = {
    0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0xff, 0xff, 0xff,
    0x00, 0x00, 0x00, 0x21, 0xf9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00,
    0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b};

}  // namespace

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

std::string_view SmallGif() { return {reinterpret_cast<const char*>(Gif), sizeof Gif}; }

bool IsImagePath(std::string_view path) {
    for (const char* extension : {".gif", ".GIF", ".jpg", ".JPG", ".png"})
        if (path.ends_with(extension)) return true;
    return false;
}

int ListenOnLoopback(SoupServer* server, SoupServerListenOptions extra) {
    g_autoptr(GError) error = nullptr;
    if (!soup_server_listen_local(server, 0, SoupServerListenOptions(SOUP_SERVER_LISTEN_IPV4_ONLY | extra), &error))
        g_error("the test server cannot listen: %s", error->message);
    GSList* uris = soup_server_get_uris(server);
    const int port = g_uri_get_port(static_cast<GUri*>(uris->data));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    return port;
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

LoopbackServer::LoopbackServer() : server_(soup_server_new(nullptr, nullptr)) {
    soup_server_add_handler(server_, nullptr, OnRequest, this, nullptr);
    port_ = ListenOnLoopback(server_);
}

LoopbackServer::~LoopbackServer() {
    soup_server_disconnect(server_);
    g_object_unref(server_);
}

int LoopbackServer::Count(const std::string& target) const {
    int count = 0;
    for (const auto& request : requests_) count += request == target;
    return count;
}

bool LoopbackServer::WaitForRequest(const std::string& target, int before, std::chrono::milliseconds timeout) const {
    return RunUntil([&] { return Count(target) > before; }, timeout);
}

void LoopbackServer::OnRequest(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*,
                               gpointer self) {
    auto* server = static_cast<LoopbackServer*>(self);
    GUri* uri = soup_server_message_get_uri(message);
    std::string target = path;
    if (const char* query = g_uri_get_query(uri)) target += std::string("?") + query;
    server->requests_.push_back(target);

    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
    if (IsImagePath(path)) {
        soup_server_message_set_response(message, "image/gif", SOUP_MEMORY_STATIC,
                                         reinterpret_cast<const char*>(Gif), sizeof Gif);
        return;
    }
    const std::string title = target == "/" ? HomeTitle : target;
    g_autofree char* escaped = g_markup_escape_text(title.c_str(), -1);
    const std::string page = std::string("<!DOCTYPE html><html><head><title>") + escaped +
                             "</title></head><body><h1>" + escaped + "</h1></body></html>";
    soup_server_message_set_response(message, "text/html", SOUP_MEMORY_COPY, page.data(), page.size());
}

ScratchDirectory::ScratchDirectory(const std::string& purpose) {
    std::string name = "nimbrel-gui-" + std::to_string(::getpid()) + "-" + purpose + "-XXXXXX";
    std::string pattern = (std::filesystem::temp_directory_path() / name).string();
    if (!g_mkdtemp(pattern.data())) g_error("cannot make a scratch directory");
    path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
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

std::vector<std::string> OpenMessages() {
    std::vector<std::string> texts;
    GListModel* toplevels = gtk_window_get_toplevels();  // owned by GTK
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
        g_autoptr(GObject) window = G_OBJECT(g_list_model_get_item(toplevels, i));
        if (!GTK_IS_MESSAGE_DIALOG(window) || !gtk_widget_get_visible(GTK_WIDGET(window))) continue;
        g_autofree char* text = nullptr;
        g_object_get(window, "text", &text, nullptr);
        EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window)), "Nimbrel");
        EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(window)));
        texts.emplace_back(text ? text : "");
    }
    return texts;
}

void CloseMessages() {
    GListModel* toplevels = gtk_window_get_toplevels();  // owned by GTK
    std::vector<GtkWindow*> dialogs;
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
        g_autoptr(GObject) window = G_OBJECT(g_list_model_get_item(toplevels, i));
        if (GTK_IS_MESSAGE_DIALOG(window)) dialogs.push_back(GTK_WINDOW(window));
    }
    // The OK button is the only way out; press it as a person would.
    for (GtkWindow* dialog : dialogs) gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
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

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace nimbrel::testing
