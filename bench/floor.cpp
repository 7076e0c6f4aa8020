// The floor of the comparison: one window, one web view, nothing else, with
// the WebKit and GTK choices Nimbrel makes (an ephemeral network session, no
// hardware acceleration, the cairo renderer without OpenGL, no DMA-BUF
// renderer, a render device named so that the engine does not ask EGL for
// one, classic scroll bars, and Nimbrel's own web context: no back-forward or
// process cache, the web process's memory limit and its poll), so that
// what Nimbrel adds is all that separates the two. It shows the window
// maximized, as Nimbrel does.
//
//   nimbrel_floor URL            shows URL
//   nimbrel_floor URL PAGE...    once URL has loaded, opens each file PAGE in
//                                turn, printing "nav <CLOCK_MONOTONIC ns> PAGE"
//                                as it starts each, then quits
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "EngineSettings.h"

namespace {

struct Run {
    const char* url;
    char** pages;
    int pageCount;
    int next = 0;
    GtkApplication* application = nullptr;
    WebKitWebView* view = nullptr;
};

long long NowNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

gboolean OpenNext(gpointer data) {
    auto* run = static_cast<Run*>(data);
    if (run->next == run->pageCount) {
        g_application_quit(G_APPLICATION(run->application));
        return G_SOURCE_REMOVE;
    }
    const char* page = run->pages[run->next++];
    g_autofree char* uri = g_filename_to_uri(page, nullptr, nullptr);
    std::printf("nav %lld %s\n", NowNs(), page);
    std::fflush(stdout);
    webkit_web_view_load_uri(run->view, uri);
    return G_SOURCE_REMOVE;
}

void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* run = static_cast<Run*>(data);
    if (event == WEBKIT_LOAD_FINISHED && run->pageCount > 0) g_timeout_add(200, OpenNext, run);
}

void OnActivate(GtkApplication* application, gpointer data) {
    auto* run = static_cast<Run*>(data);
    run->application = application;
    g_autoptr(WebKitNetworkSession) session = webkit_network_session_new_ephemeral();
    g_autoptr(WebKitSettings) settings = webkit_settings_new();
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // The context as Nimbrel makes it: no pages kept, no process cache, and
    // the web process's memory measured against the same limit.
    g_autoptr(WebKitWebContext) context = nimbrel::NewContextKeepingOnlyThePageShown(settings);
    run->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "network-session", session,
                                             "settings", settings, nullptr));
    g_signal_connect(run->view, "load-changed", G_CALLBACK(OnLoadChanged), run);
    GtkWindow* window = GTK_WINDOW(gtk_application_window_new(application));
    g_object_set(gtk_widget_get_settings(GTK_WIDGET(window)), "gtk-overlay-scrolling", FALSE, nullptr);
    gtk_window_set_child(window, GTK_WIDGET(run->view));
    webkit_web_view_load_uri(run->view, run->url);
    gtk_window_maximize(window);
    gtk_window_present(window);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s URL [PAGE...]\n", argv[0]);
        return 2;
    }
    Run run{argv[1], argv + 2, argc - 2};
    // Nimbrel's toolkit choices (PrepareToolkit).
    setenv("GSK_RENDERER", "cairo", 0);
    setenv("GDK_DEBUG", "gl-disable", 0);
    setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
    setenv("WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/dri/renderD128", 0);
    g_autoptr(GtkApplication) application = gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE);
    g_signal_connect(application, "activate", G_CALLBACK(OnActivate), &run);
    char* arguments[] = {argv[0], nullptr};
    return g_application_run(G_APPLICATION(application), 1, arguments);
}
