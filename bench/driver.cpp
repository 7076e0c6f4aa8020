// Nimbrel's own window, driven in process as the menu and the timer drive it.
//
//   nimbrel_driver APPDIR SETTINGS switch COUNT ENTRY...
//       once the start page has loaded, chooses COUNT entries in turn from
//       ENTRY..., printing "nav <CLOCK_MONOTONIC ns> ENTRY" as each is chosen
//   nimbrel_driver APPDIR SETTINGS soak CYCLES
//       once the start page has loaded and been refreshed once, prints "ready before" and waits for a
//       line on stdin; then runs CYCLES idle-refresh cycles, each by calling
//       Tick() until the watchdog reloads (at most 300 calls) and waiting for
//       that load to finish (at most 10 s); prints "ready after <done> <missed>"
//       and waits for a line again.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "MainWindow.h"
#include "Platform.h"

namespace {

constexpr guint SettleMs = 3000;      // after a load, before measuring
constexpr guint NextMs = 200;         // between a load and the next choice
constexpr guint LoadTimeoutMs = 10000;

struct Run {
    nimbrel::StartOptions options;
    std::string mode;
    int count = 0;
    std::vector<std::string> entries;
    nimbrel::MainWindow* window = nullptr;
    GtkApplication* application = nullptr;
    int done = 0;
    int missed = 0;
    bool started = false;   // the start page has loaded
    bool waiting = false;   // a soak cycle waits for its load
    bool warmingUp = false; // the refresh before the first measurement
    guint timeout = 0;
};

long long NowNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void WaitForLine() {
    char line[64];
    if (!std::fgets(line, sizeof line, stdin)) std::exit(1);
}

gboolean Quit(gpointer data) {
    g_application_quit(G_APPLICATION(static_cast<Run*>(data)->application));
    return G_SOURCE_REMOVE;
}

gboolean ChooseNext(gpointer data) {
    auto* run = static_cast<Run*>(data);
    if (run->done == run->count) return Quit(run);
    const std::string& entry = run->entries[run->done++ % run->entries.size()];
    Say("nav " + std::to_string(NowNs()) + " " + entry);
    g_action_group_activate_action(G_ACTION_GROUP(run->window->Window()), "choose",
                                   g_variant_new_string(entry.c_str()));
    return G_SOURCE_REMOVE;
}

gboolean NextCycle(gpointer data);

gboolean CycleTimedOut(gpointer data) {
    auto* run = static_cast<Run*>(data);
    run->timeout = 0;
    run->waiting = false;
    ++run->missed;
    g_idle_add(NextCycle, run);
    return G_SOURCE_REMOVE;
}

gboolean AfterSoak(gpointer data) {
    auto* run = static_cast<Run*>(data);
    Say("ready after " + std::to_string(run->done) + " " + std::to_string(run->missed));
    WaitForLine();
    return Quit(run);
}

gboolean NextCycle(gpointer data) {
    auto* run = static_cast<Run*>(data);
    if (run->done == run->count) {
        g_timeout_add(SettleMs, AfterSoak, run);
        return G_SOURCE_REMOVE;
    }
    ++run->done;
    run->waiting = true;
    run->timeout = g_timeout_add(LoadTimeoutMs, CycleTimedOut, run);
    // The one-second timer keeps counting too, so the reload may come a little early.
    for (int tick = 0; tick < nimbrel::IdleWatchdog::RefreshSeconds; ++tick) {
        run->window->Tick();
        if (run->window->Watchdog().IdleSeconds == 0) break;
    }
    return G_SOURCE_REMOVE;
}

gboolean BeforeSoak(gpointer data) {
    Say("ready before");
    WaitForLine();
    return NextCycle(data);
}

void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* run = static_cast<Run*>(data);
    if (event != WEBKIT_LOAD_FINISHED) return;
    if (run->mode == "switch") {
        g_timeout_add(NextMs, ChooseNext, run);
    } else if (!run->started) {
        // One refresh before the first measurement: it starts what the engine
        // starts once (its memory monitor), which is no growth.
        run->started = true;
        run->warmingUp = true;
        g_timeout_add(SettleMs, NextCycle, run);
    } else if (run->waiting) {
        run->waiting = false;
        if (run->timeout) g_source_remove(run->timeout);
        run->timeout = 0;
        if (run->warmingUp) {
            run->warmingUp = false;
            run->done = 0;
            g_timeout_add(SettleMs, BeforeSoak, run);
        } else {
            g_idle_add(NextCycle, run);
        }
    }
}

void OnActivate(GtkApplication* application, gpointer data) {
    auto* run = static_cast<Run*>(data);
    run->application = application;
    run->window = nimbrel::MainWindow::Start(application, run->options);
    g_signal_connect(run->window->Browser(), "load-changed", G_CALLBACK(OnLoadChanged), run);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s APPDIR SETTINGS switch COUNT ENTRY... | soak CYCLES\n", argv[0]);
        return 2;
    }
    Run run;
    run.options = {argv[1], argv[2]};
    run.mode = argv[3];
    run.count = std::atoi(argv[4]);
    for (int i = 5; i < argc; ++i) run.entries.emplace_back(argv[i]);
    if ((run.mode == "switch" && run.entries.empty()) || (run.mode != "switch" && run.mode != "soak")) return 2;

    nimbrel::PrepareToolkit();  // as main() does
    g_autoptr(GtkApplication) application = gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE);
    g_signal_connect(application, "activate", G_CALLBACK(OnActivate), &run);
    char* arguments[] = {argv[0], nullptr};
    return g_application_run(G_APPLICATION(application), 1, arguments);
}
