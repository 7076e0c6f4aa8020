// Nimbrel's own window, driven in process as the menu and the timer drive it.
//
//   nimbrel_driver APPDIR SETTINGS list
//       prints "entry KIND ENDPOINT NAME" for every visible catalogue entry in
//       menu order (KIND is link, image or local; ENDPOINT is "-" for none)
//   nimbrel_driver APPDIR SETTINGS switch COUNT ENTRY...
//       once the start page has loaded, chooses COUNT entries in turn from
//       ENTRY..., printing "nav <CLOCK_MONOTONIC ns> ENTRY" as each is chosen
//   nimbrel_driver APPDIR SETTINGS soak CYCLES
//       once the start page has loaded and been refreshed WARMUP times, prints
//       "ready before" and waits for a line on stdin; then runs CYCLES
//       idle-refresh cycles, each by calling Tick() until the watchdog reloads
//       (at most 300 calls) and waiting for that load to finish (at most
//       10 s); prints "ready after <done> <missed>" and waits for a line again.
//   nimbrel_driver APPDIR SETTINGS walk BACKS [keep-pages]
//       once the start page has loaded, prints "ready before" and waits for a
//       line; chooses every visible entry in menu order, each once its
//       predecessor has loaded (at most 10 s); prints "ready after <done>
//       <missed>" and waits for a line; then goes Back BACKS times, printing
//       "back <ms> <uri>" from each Back to its load's end, and "ready back".
//       keep-pages turns the engine's back-forward cache on, to compare.
//   nimbrel_driver APPDIR SETTINGS walks WALKS ENTRIES
//       once the start page has loaded, prints "ready before" and waits for a
//       line; then walks the first ENTRIES visible entries in menu order
//       WALKS times, each step once its predecessor has loaded (at most
//       10 s); after each walk prints "walked <walk> <done> <missed>" and
//       waits for a line.
//   nimbrel_driver APPDIR SETTINGS image ENTRY
//       once the start page has loaded, chooses the image entry ENTRY and,
//       once its page has loaded, prints "page <uri>" (the program's own
//       temp.htm) and waits for a line while the window still shows it.
//   nimbrel_driver APPDIR SETTINGS repaint ENTRY
//       once the start page has loaded, prints "ready before" and waits for a
//       line with the window running; chooses ENTRY, goes Back once its page
//       has loaded, prints "ready after" once the start page is back and
//       waits for a line again.
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "Catalogue.h"
#include "MainWindow.h"
#include "Toolkit.h"

namespace {

constexpr guint SettleMs = 3000;      // after a load, before measuring
constexpr guint NextMs = 200;         // between a load and the next choice
constexpr guint WalkNextMs = 100;     // between a load and the next step of a walk
constexpr guint LoadTimeoutMs = 10000;
constexpr int WarmUpRefreshes = 3;    // before the soak's first measurement

struct Run {
    nimbrel::StartOptions options;
    std::string mode;
    int count = 0;
    bool keepPages = false;
    std::vector<std::string> entries;
    int step = 0;           // image and repaint: 0 start page, 1 the entry's page, 2 back
    int walked = 0;         // walks: the walks done
    nimbrel::MainWindow* window = nullptr;
    GtkApplication* application = nullptr;
    int done = 0;
    int missed = 0;
    int warmUps = 0;        // refreshes still to come before the soak is measured
    bool started = false;   // the start page has loaded
    bool waiting = false;   // a cycle, step or Back waits for its load
    bool backing = false;   // the walk's Back phase
    long long backStarted = 0;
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

std::vector<const nimbrel::CatalogueEntry*> VisibleEntries() {
    std::vector<const nimbrel::CatalogueEntry*> entries;
    for (const nimbrel::CatalogueEntry* entry : nimbrel::AllRows())
        if (!entry->IsSubmenu() && !entry->Hidden) entries.push_back(entry);
    return entries;
}

int List() {
    for (const nimbrel::CatalogueEntry* entry : VisibleEntries()) {
        const char* kind = entry->Kind == nimbrel::Kind::ImagePage ? "image"
                           : entry->Kind == nimbrel::Kind::LocalPage ? "local"
                                                                     : "link";
        const std::string endpoint = entry->Endpoint == nimbrel::Endpoint::NoEndpoint
                                         ? "-"
                                         : std::string(nimbrel::EndpointName(entry->Endpoint));
        Say(std::string("entry ") + kind + " " + endpoint + " " + std::string(entry->Name));
    }
    return 0;
}

gboolean Quit(gpointer data) {
    g_application_quit(G_APPLICATION(static_cast<Run*>(data)->application));
    return G_SOURCE_REMOVE;
}

void Choose(Run* run, const std::string& entry) {
    g_action_group_activate_action(G_ACTION_GROUP(run->window->Window()), "choose",
                                   g_variant_new_string(entry.c_str()));
}

gboolean ChooseNext(gpointer data) {
    auto* run = static_cast<Run*>(data);
    if (run->done == run->count) return Quit(run);
    const std::string& entry = run->entries[run->done++ % run->entries.size()];
    Say("nav " + std::to_string(NowNs()) + " " + entry);
    Choose(run, entry);
    return G_SOURCE_REMOVE;
}

gboolean Next(gpointer data);

void Expect(Run* run) {
    run->waiting = true;
    run->timeout = g_timeout_add(LoadTimeoutMs, [](gpointer data) -> gboolean {
        auto* run = static_cast<Run*>(data);
        run->timeout = 0;
        run->waiting = false;
        ++run->missed;
        if (run->backing) Say("back timeout");
        g_idle_add(Next, run);
        return G_SOURCE_REMOVE;
    }, run);
}

gboolean AfterBacks(gpointer data) {
    Say("ready back");
    WaitForLine();
    return Quit(data);
}

gboolean AfterRun(gpointer data) {
    auto* run = static_cast<Run*>(data);
    if (run->mode == "walks") {
        Say("walked " + std::to_string(++run->walked) + " " + std::to_string(run->done) + " " +
            std::to_string(run->missed));
        WaitForLine();
        if (run->walked == run->count) return Quit(run);
        run->done = 0;
        return Next(run);
    }
    Say("ready after " + std::to_string(run->done) + " " + std::to_string(run->missed));
    WaitForLine();
    if (run->mode != "walk") return Quit(run);
    run->backing = true;
    run->done = 0;
    return Next(run);
}

// The next soak cycle, walk step or Back.
gboolean Next(gpointer data) {
    auto* run = static_cast<Run*>(data);
    if (run->backing) {
        if (run->done == run->count || !webkit_web_view_can_go_back(run->window->Browser())) {
            g_timeout_add(NextMs, AfterBacks, run);
            return G_SOURCE_REMOVE;
        }
        ++run->done;
        Expect(run);
        run->backStarted = NowNs();
        webkit_web_view_go_back(run->window->Browser());
        return G_SOURCE_REMOVE;
    }
    const bool walking = run->mode == "walk" || run->mode == "walks";
    const int steps = walking ? static_cast<int>(run->entries.size()) : run->count;
    if (run->done == steps) {
        g_timeout_add(SettleMs, AfterRun, run);
        return G_SOURCE_REMOVE;
    }
    ++run->done;
    Expect(run);
    if (walking) {
        Choose(run, run->entries[run->done - 1]);
        return G_SOURCE_REMOVE;
    }
    // The one-second timer keeps counting too, so the reload may come a little early.
    for (int tick = 0; tick < nimbrel::IdleWatchdog::RefreshSeconds; ++tick) {
        run->window->Tick();
        if (run->window->Watchdog().IdleSeconds == 0) break;
    }
    return G_SOURCE_REMOVE;
}

gboolean Begin(gpointer data) {
    auto* run = static_cast<Run*>(data);
    if (run->warmUps > 0) {
        --run->warmUps;
        --run->done;  // warm-up refreshes are not counted
        return Next(run);
    }
    Say("ready before");
    WaitForLine();
    return Next(run);
}

// Waits for a line on stdin with the window running, then quits.
void QuitAfterLine(Run* run) {
    g_unix_fd_add(0, G_IO_IN, [](int, GIOCondition, gpointer data) -> gboolean {
        WaitForLine();
        auto* run = static_cast<Run*>(data);
        if (run->mode == "repaint" && run->step == 0) {
            run->step = 1;
            Choose(run, run->entries.front());
        } else {
            Quit(run);
        }
        return G_SOURCE_REMOVE;
    }, run);
}

// The steps of "image" and "repaint", each once the page before has loaded.
void ImageStep(Run* run) {
    WebKitWebView* view = run->window->Browser();
    if (run->step == 0 && run->mode == "image") {
        run->step = 1;
        Choose(run, run->entries.front());
    } else if (run->step == 0) {
        g_timeout_add(SettleMs, [](gpointer data) -> gboolean {
            Say("ready before");
            QuitAfterLine(static_cast<Run*>(data));
            return G_SOURCE_REMOVE;
        }, run);
    } else if (run->step == 1 && run->mode == "image") {
        const char* uri = webkit_web_view_get_uri(view);
        Say(std::string("page ") + (uri ? uri : "-"));
        QuitAfterLine(run);
    } else if (run->step == 1) {
        run->step = 2;
        // As a person would, after a look at the image: the menu's Back.
        g_timeout_add(1000, [](gpointer data) -> gboolean {
            g_action_group_activate_action(G_ACTION_GROUP(static_cast<Run*>(data)->window->Window()), "back", nullptr);
            return G_SOURCE_REMOVE;
        }, run);
    } else if (run->step == 2) {
        run->step = 3;
        g_timeout_add(SettleMs, [](gpointer data) -> gboolean {
            Say("ready after");
            QuitAfterLine(static_cast<Run*>(data));
            return G_SOURCE_REMOVE;
        }, run);
    }
}

void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* run = static_cast<Run*>(data);
    if (event != WEBKIT_LOAD_FINISHED) return;
    if (run->mode == "image" || run->mode == "repaint") {
        ImageStep(run);
        return;
    }
    if (run->mode == "switch") {
        g_timeout_add(NextMs, ChooseNext, run);
        return;
    }
    if (!run->started) {
        run->started = true;
        g_timeout_add(SettleMs, Begin, run);
        return;
    }
    if (!run->waiting) return;
    run->waiting = false;
    if (run->timeout) g_source_remove(run->timeout);
    run->timeout = 0;
    if (run->backing) {
        const char* uri = webkit_web_view_get_uri(view);
        Say("back " + std::to_string((NowNs() - run->backStarted) / 1e6) + " " + (uri ? uri : "-"));
        g_timeout_add(NextMs, Next, run);
    } else if (run->warmUps > 0 || (run->mode == "soak" && run->done == 0)) {
        g_timeout_add(SettleMs, Begin, run);
    } else {
        g_timeout_add(run->mode == "walk" || run->mode == "walks" ? WalkNextMs : 0, Next, run);
    }
}

void OnActivate(GtkApplication* application, gpointer data) {
    auto* run = static_cast<Run*>(data);
    run->application = application;
    run->window = nimbrel::MainWindow::Start(application, run->options);
    WebKitWebView* view = run->window->Browser();
    if (run->keepPages) {
        // What the engine does by default: keep left pages, and their processes, for Back.
        webkit_settings_set_enable_page_cache(webkit_web_view_get_settings(view), TRUE);
        webkit_web_context_set_cache_model(webkit_web_view_get_context(view), WEBKIT_CACHE_MODEL_WEB_BROWSER);
    }
    g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), run);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[3]) == "list") return List();
    if (argc < 5) {
        std::fprintf(stderr,
                     "usage: %s APPDIR SETTINGS list | switch COUNT ENTRY... | soak CYCLES | walk BACKS [keep-pages]"
                     " | walks WALKS ENTRIES | image ENTRY | repaint ENTRY\n",
                     argv[0]);
        return 2;
    }
    Run run;
    run.options = {argv[1], argv[2]};
    run.mode = argv[3];
    run.count = std::atoi(argv[4]);
    if (run.mode == "walk") {
        run.keepPages = argc > 5 && std::string(argv[5]) == "keep-pages";
        for (const nimbrel::CatalogueEntry* entry : VisibleEntries()) run.entries.emplace_back(entry->Name);
    } else if (run.mode == "walks") {
        const auto visible = VisibleEntries();
        const auto steps = std::min<std::size_t>(visible.size(), static_cast<std::size_t>(argc > 5 ? std::atoi(argv[5]) : 0));
        for (std::size_t i = 0; i < steps; ++i) run.entries.emplace_back(visible[i]->Name);
    } else if (run.mode == "image" || run.mode == "repaint") {
        run.entries.emplace_back(argv[4]);
    } else {
        for (int i = 5; i < argc; ++i) run.entries.emplace_back(argv[i]);
    }
    if (run.mode == "soak") run.warmUps = WarmUpRefreshes;
    if ((run.mode == "switch" && run.entries.empty()) ||
        (run.mode == "walks" && (argc < 6 || run.entries.empty())) ||
        (run.mode != "switch" && run.mode != "soak" && run.mode != "walk" && run.mode != "walks" &&
         run.mode != "image" && run.mode != "repaint"))
        return 2;

    nimbrel::PrepareToolkit();  // as main() does
    g_autoptr(GtkApplication) application = gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE);
    g_signal_connect(application, "activate", G_CALLBACK(OnActivate), &run);
    char* arguments[] = {argv[0], nullptr};
    return g_application_run(G_APPLICATION(application), 1, arguments);
}
