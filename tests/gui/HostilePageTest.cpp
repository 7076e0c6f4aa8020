// Pages the program does not control, served on loopback one misbehaviour
// per path: what the person sees, and what is on disk afterwards.

#include <gtest/gtest.h>
#include <unistd.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <set>

#include "Downloads.h"
#include "Endpoints.h"
#include "Files.h"
#include "Harness.h"
#include "HostileServer.h"
#include "MainWindow.h"
#include "SafeFileName.h"
#include "WebProcessLeftovers.h"
#include "WindowFixture.h"

namespace nimbrel::testing {
namespace {

// Every file below `directory`, by its path there. GStreamer's registry of
// media plugins, shared by every program that uses it, is not ours: the
// engine builds it the first time it asks whether it can play a type.
std::set<std::string> FilesUnder(const std::filesystem::path& directory) {
    std::set<std::string> files;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(directory, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        const std::string path = std::filesystem::relative(it->path(), directory).string();
        if (!it->is_directory() && !path.starts_with(".cache/gstreamer-1.0/")) files.insert(path);
    }
    return files;
}

// The save dialogs now on screen.
std::vector<GtkWidget*> SaveDialogs() {
    std::vector<GtkWidget*> dialogs;
    GListModel* toplevels = gtk_window_get_toplevels();  // owned by GTK
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
        g_autoptr(GObject) window = G_OBJECT(g_list_model_get_item(toplevels, i));
        if (GTK_IS_FILE_CHOOSER_DIALOG(window) && gtk_widget_get_visible(GTK_WIDGET(window)))
            dialogs.push_back(GTK_WIDGET(window));
    }
    return dialogs;
}

// The folder a save dialog shows, once it has read it; a person waits for
// that. (Closed while it still reads, GTK's dialog says that it could not
// show the folder.)
std::string ShownFolder(GtkWidget* dialog) {
    std::string shown;
    RunUntil([&] {
        g_autoptr(GFile) folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(dialog));
        g_autofree char* path = folder ? g_file_get_path(folder) : nullptr;
        shown = path ? path : "";
        return !shown.empty();
    }, 5s);
    RunFor(300ms);
    return shown;
}

// The window with every endpoint pointed at the hostile server.
class HostilePageTest : public ::testing::Test {
protected:
    void SetUp() override {
        appDirectory = scratch.Path() / "program";
        settingsFile = scratch.Path() / "config" / "nimbrel" / "endpoints.ini";
        std::filesystem::create_directories(appDirectory);
        std::filesystem::create_directories(settingsFile.parent_path());
        CopyLocalPages(appDirectory);
        {
            std::ofstream out(settingsFile);
            out << "[endpoints]\n";
            for (std::size_t i = 0; i < EndpointCount; ++i)
                out << EndpointName(static_cast<Endpoint>(i)) << '=' << server.HostAndPort() << '\n';
        }
        homeBefore = FilesUnder(g_get_home_dir());
        downloadsBefore = FilesUnder(DownloadDirectory());

        window_ = MainWindow::Start(GtkEnvironment::Application(), {appDirectory, settingsFile, {}});
        gtkWindow_ = window_->Window();
        g_object_add_weak_pointer(G_OBJECT(gtkWindow_), reinterpret_cast<gpointer*>(&gtkWindow_));
        ASSERT_TRUE(server.WaitFor("/")) << "the start page was never asked for";
        ASSERT_TRUE(WaitForPage(server.Uri("/")));
    }

    void TearDown() override {
        for (GtkWidget* dialog : SaveDialogs()) gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
        EXPECT_TRUE(RunUntil([] { return SaveDialogs().empty(); })) << "a save dialog stays";
        CloseMessages();
        if (gtkWindow_) {
            gtk_window_close(gtkWindow_);
            EXPECT_TRUE(RunUntil([this] { return gtkWindow_ == nullptr; })) << "the window did not close";
        }
    }

    void Choose(const std::string& entry) {
        g_action_group_activate_action(G_ACTION_GROUP(gtkWindow_), "choose", g_variant_new_string(entry.c_str()));
    }
    void Activate(const char* action) { g_action_group_activate_action(G_ACTION_GROUP(gtkWindow_), action, nullptr); }
    void Ticks(int count) {
        for (int i = 0; i < count; ++i) window_->Tick();
    }
    WebKitWebView* View() const { return window_->Browser(); }
    std::string CurrentUri() const {
        const char* uri = webkit_web_view_get_uri(View());
        return uri ? uri : "";
    }
    bool WaitForPage(const std::string& uri, std::chrono::milliseconds timeout = 15s) {
        return RunUntil([&] { return CurrentUri() == uri && !webkit_web_view_is_loading(View()); }, timeout);
    }

    // The page's answer to a script, as text; empty when it gives none
    // within a few seconds (a page that spins never answers).
    std::string Evaluate(const std::string& script) {
        struct Result {
            bool Done = false;
            bool Abandoned = false;  // the caller has stopped waiting; the answer frees it
            std::string Text;
        };
        auto* result = new Result;
        webkit_web_view_evaluate_javascript(
            View(), script.c_str(), -1, nullptr, nullptr, nullptr,
            +[](GObject* view, GAsyncResult* async, gpointer data) {
                auto* result = static_cast<Result*>(data);
                g_autoptr(JSCValue) value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), async, nullptr);
                if (result->Abandoned) {
                    delete result;
                    return;
                }
                if (value && !jsc_value_is_null(value) && !jsc_value_is_undefined(value)) {
                    g_autofree char* text = jsc_value_to_string(value);
                    result->Text = text;
                }
                result->Done = true;
            },
            result);
        if (!RunUntil([&] { return result->Done; }, 3s)) {
            result->Abandoned = true;
            return {};
        }
        std::string text = std::move(result->Text);
        delete result;
        return text;
    }
    std::string OwnPagePart(const char* id) {
        return Evaluate(std::string("document.getElementById('") + id + "')?.textContent");
    }
    // Waits for our own page about `uri`, and gives its reason.
    std::string WaitForOwnPage(const std::string& uri, std::chrono::milliseconds timeout = 15s) {
        std::string reason;
        RunUntil([&] {
            if (CurrentUri() != uri || webkit_web_view_is_loading(View())) return false;
            reason = OwnPagePart("reason");
            return !reason.empty();
        }, timeout);
        return reason;
    }

    // A person's click at the middle of the web view, through the display
    // server: the page sees a real pointer event.
    void Click(int button = 1) {
        const std::string caption = gtk_window_get_title(gtkWindow_);
        g_autofree char* pattern = g_regex_escape_string(caption.c_str(), -1);
        const std::string name = std::string("^") + pattern + "$";
        const char* search[] = {"xdotool", "search", "--onlyvisible", "--name", name.c_str(), nullptr};
        g_autofree char* id = nullptr;
        ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<char**>(search), nullptr,
                                 GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL), nullptr, nullptr, &id,
                                 nullptr, nullptr, nullptr));
        g_strstrip(id);
        ASSERT_TRUE(*id) << "the window is not on the display";
        graphene_point_t middle;
        const graphene_point_t centre = GRAPHENE_POINT_INIT(gtk_widget_get_width(GTK_WIDGET(View())) / 2.0f,
                                                            gtk_widget_get_height(GTK_WIDGET(View())) / 2.0f);
        ASSERT_TRUE(gtk_widget_compute_point(GTK_WIDGET(View()), GTK_WIDGET(gtkWindow_), &centre, &middle));
        double dx = 0, dy = 0;
        gtk_native_get_surface_transform(GTK_NATIVE(gtkWindow_), &dx, &dy);
        const std::string x = std::to_string(static_cast<int>(middle.x + dx));
        const std::string y = std::to_string(static_cast<int>(middle.y + dy));
        const std::string which = std::to_string(button);
        // From the corner: a pointer that is already there would never "arrive".
        const char* click[] = {"xdotool", "mousemove", "0", "0", "mousemove", "--window", id, "--sync",
                               x.c_str(), y.c_str(), "click", which.c_str(), nullptr};
        ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<char**>(click), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr));
    }

    void ExpectNothingWritten(const std::string& allowed = {}) {
        for (auto [directory, before] : {std::pair{std::filesystem::path(g_get_home_dir()), homeBefore},
                                         std::pair{DownloadDirectory(), downloadsBefore}}) {
            auto now = FilesUnder(directory);
            now.erase(allowed);
            before.erase(allowed);
            EXPECT_EQ(now, before) << "a file appeared in " << directory;
        }
    }

    HostileServer server;
    ScratchDirectory scratch{"hostile"};
    std::filesystem::path appDirectory;
    std::filesystem::path settingsFile;
    std::set<std::string> homeBefore, downloadsBefore;
    MainWindow* window_ = nullptr;
    GtkWindow* gtkWindow_ = nullptr;  // cleared when the window is destroyed
};

// ---- Failure pages -------------------------------------------------------

struct FailureCase {
    const char* Name;
    const char* Entry;
    const char* Caption;
    const char* Path;
    std::function<HostileServer::Answer(HostileServer&)> Answer;
    const char* Reason;   // words the reason must hold
    bool ImagePage;
};

const FailureCase FailureCases[] = {
    {"PageNotFound", "av1", "Links", "/static/links/",
     [](HostileServer&) { return HostileServer::Page("<h1>Not here</h1>", SOUP_STATUS_NOT_FOUND); },
     "The server answered 404 Not Found", false},
    {"PageServerError", "av2", "Briefing", "/std_brief/",
     [](HostileServer&) { return HostileServer::Page("<h1>Oops</h1>", SOUP_STATUS_INTERNAL_SERVER_ERROR); },
     "The server answered 500 Internal Server Error", false},
    {"ImageNotFound", "MnuFronts", "Fronts", "/data/640x480/2xus_sf.gif",
     [](HostileServer&) { return HostileServer::Page("<h1>Not here</h1>", SOUP_STATUS_NOT_FOUND); },
     "The server sent no picture", true},
    {"ImageServerError", "MnuFronts", "Fronts", "/data/640x480/2xus_sf.gif",
     [](HostileServer&) { return HostileServer::Page("<h1>Oops</h1>", SOUP_STATUS_INTERNAL_SERVER_ERROR); },
     "The server sent no picture", true},
    {"ConnectionRefused", "av5", "Airspace", "/ois/",
     [](HostileServer&) { return HostileServer::Redirect(HostileServer::RefusingUri()); },
     "The server refused the connection", false},
    {"SelfSignedCertificate", "rd1", "Condititons", "/trafficinfo/",
     [](HostileServer& server) { return HostileServer::Redirect(server.SecureUri("/secret")); },
     "Nimbrel does not accept such a certificate", false},
};

class FailurePageTest : public HostilePageTest, public ::testing::WithParamInterface<FailureCase> {};

// The person sees our page: the caption, the address, the reason and the
// next try. The view keeps the product's address, so ReLoad and the idle
// refresh ask the server for the product again, and nothing is written.
TEST_P(FailurePageTest, ShowsOwnPageAndRetriesTheProduct) {
    const FailureCase& row = GetParam();
    server.On(row.Path, row.Answer(server));
    const std::string product = row.ImagePage ? FileUri(appDirectory / "temp.htm") : server.Uri(row.Path);

    Choose(row.Entry);
    ASSERT_TRUE(server.WaitFor(row.Path));
    const std::string reason = WaitForOwnPage(product);
    EXPECT_NE(reason.find(row.Reason), std::string::npos) << reason;
    EXPECT_EQ(Evaluate("document.querySelector('h1').textContent"), std::string(row.Caption) + " cannot be shown");
    if (row.ImagePage) {
        EXPECT_EQ(OwnPagePart("address"), server.Uri(row.Path));
    }
    EXPECT_NE(OwnPagePart("next").find("tries again by itself at"), std::string::npos);
    EXPECT_EQ(Evaluate("document.scripts.length"), "0");
    // The image page's title stays the image's address; a page's is its address.
    EXPECT_TRUE(RunUntil([&] { return window_->Watchdog().LastTitle == (row.ImagePage ? server.Uri(row.Path) : product); }))
        << window_->Watchdog().LastTitle;
    EXPECT_TRUE(OpenMessages().empty());

    const int before = server.Count(row.Path);
    Activate("reload");
    EXPECT_TRUE(server.WaitFor(row.Path, before)) << "ReLoad did not try the product again";
    EXPECT_FALSE(WaitForOwnPage(product).empty());

    const int beforeRefresh = server.Count(row.Path);
    Ticks(300);
    EXPECT_TRUE(server.WaitFor(row.Path, beforeRefresh)) << "the idle refresh did not try the product again";
    EXPECT_FALSE(WaitForOwnPage(product).empty());
    ExpectNothingWritten();
}

INSTANTIATE_TEST_SUITE_P(Cases, FailurePageTest, ::testing::ValuesIn(FailureCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// A server that takes the request and never answers is given up on after a
// minute of ticks. Our page does not count as a download: the count goes on
// from the product's own start, and the next try is told from it.
TEST_F(HostilePageTest, SilentServerIsGivenUpOnWithoutResettingTheCount) {
    server.On("/regional/world/historical.php", HostileServer::Silence());
    Choose("qk3");
    ASSERT_TRUE(server.WaitFor("/regional/world/historical.php"));
    RunFor(200ms);
    EXPECT_TRUE(webkit_web_view_is_loading(View()));
    const int before = window_->Watchdog().IdleSeconds;
    Ticks(60);
    const std::string product = server.Uri("/regional/world/historical.php");
    const std::string reason = WaitForOwnPage(product);
    EXPECT_NE(reason.find("did not answer within 60 seconds"), std::string::npos) << reason;
    EXPECT_GE(window_->Watchdog().IdleSeconds, before + 60) << "our own page reset the idle count";
    EXPECT_NE(OwnPagePart("next").find("in about 4 minutes"), std::string::npos) << OwnPagePart("next");

    // Another choice is carried out at once.
    Choose("av4");
    EXPECT_TRUE(WaitForPage(server.Uri("/")));
}

// A page whose body never ends is shown as far as it came; the window still
// takes the next choice.
TEST_F(HostilePageTest, PageThatNeverFinishesLeavesTheWindowFree) {
    server.On("/regional/world/historical.php", [](SoupServerMessage* message) {
        soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
        SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
        soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
        soup_message_headers_set_content_type(headers, "text/html", nullptr);
        // More than the engine reads before it decides what the content is.
        const std::string start = "<!DOCTYPE html><title>Slow</title><h1 id=slow>Coming</h1><!--" +
                                  std::string(4096, ' ') + "-->";
        soup_message_body_append(soup_server_message_get_response_body(message), SOUP_MEMORY_COPY, start.data(),
                                 start.size());
    });
    Choose("qk3");
    ASSERT_TRUE(RunUntil([&] { return Evaluate("document.getElementById('slow')?.textContent") == "Coming"; }));
    EXPECT_TRUE(webkit_web_view_is_loading(View()));
    Ticks(70);  // it answered: no failure page
    RunFor(300ms);
    EXPECT_EQ(OwnPagePart("reason"), "");
    Choose("av2");
    EXPECT_TRUE(WaitForPage(server.Uri("/std_brief/")));
}

// The local warnings page keeps its 150-second refresh when it fails: our
// page stands in for it under its path.
TEST_F(HostilePageTest, MissingWarningsPageKeepsThe150SecondRefresh) {
    const auto warnings = appDirectory / "WeatherWarnings.htm";
    std::filesystem::remove(warnings);
    webkit_web_view_load_uri(View(), FileUri(warnings).c_str());  // as a link on a local page does
    EXPECT_FALSE(WaitForOwnPage(FileUri(warnings)).empty());
    ASSERT_TRUE(RunUntil([&] { return window_->Watchdog().LastTitle == warnings.string(); }));
    EXPECT_NE(OwnPagePart("next").find("in about 3 minutes"), std::string::npos) << OwnPagePart("next");

    int loads = 0;
    const gulong handler = g_signal_connect(View(), "load-changed",
        G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer count) {
            if (event == WEBKIT_LOAD_STARTED) ++*static_cast<int*>(count);
        }), &loads);
    window_->Watchdog().ResetIdle();
    Ticks(149);
    RunFor(300ms);
    EXPECT_EQ(loads, 0);
    window_->Tick();
    EXPECT_TRUE(RunUntil([&] { return loads >= 1; }));
    g_signal_handler_disconnect(View(), handler);
}

// ---- Hung pages ----------------------------------------------------------

constexpr const char* SpinningPage =
    "<!DOCTYPE html><title>Spinning</title><h1>Spinning</h1>"
    "<script>setTimeout(function () { for (;;) {} }, 100);</script>";

TEST_F(HostilePageTest, ChoiceAfterAHungPageIsRequestedWithinSeconds) {
    server.On("/static/links/", HostileServer::Page(SpinningPage));
    Choose("av1");
    ASSERT_TRUE(WaitForPage(server.Uri("/static/links/")));
    RunFor(1500ms);  // the script has begun to spin
    const auto chosen = std::chrono::steady_clock::now();
    Choose("av2");
    ASSERT_TRUE(server.WaitFor("/std_brief/", 0, 10s)) << "the choice never reached the server";
    const auto waited = std::chrono::steady_clock::now() - chosen;
    std::cout << "the choice reached the server after "
              << std::chrono::duration_cast<std::chrono::milliseconds>(waited).count() << " ms\n";
    EXPECT_LT(waited, 5s) << std::chrono::duration_cast<std::chrono::milliseconds>(waited).count() << " ms";
    EXPECT_TRUE(WaitForPage(server.Uri("/std_brief/")));
    EXPECT_TRUE(RunUntil([&] { return window_->Watchdog().LastTitle == "/std_brief/"; }));
}

// Left alone on a page that spins, the window gets the page a fresh process
// once, then shows our page; the idle refresh tries the page again.
TEST_F(HostilePageTest, PageThatHangsAgainGivesWayToOwnPageUntilTheNextRefresh) {
    server.On("/static/links/", HostileServer::Page(SpinningPage));
    Choose("av1");
    const std::string product = server.Uri("/static/links/");
    ASSERT_TRUE(WaitForPage(product));
    EXPECT_TRUE(server.WaitFor("/static/links/", 1, 20s)) << "no fresh try";
    const std::string reason = WaitForOwnPage(product, 30s);
    EXPECT_NE(reason.find("stopped responding"), std::string::npos) << reason;
    EXPECT_EQ(Evaluate("document.querySelector('h1').textContent"), "Links cannot be shown");
    EXPECT_EQ(server.Count("/static/links/"), 2);

    // Every process that was ended has taken its directory with it.
    Ticks(10);
    const pid_t self = ::getpid();
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(leftovers::Directory(), error)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with("webkit-" + std::to_string(self) + "-")) continue;
        const std::string info = ReadFile(entry.path() / "bwrapinfo.json");
        const auto at = info.find("\"child-pid\":");
        ASSERT_NE(at, std::string::npos) << name;
        const int child = std::atoi(info.c_str() + at + 12);
        EXPECT_EQ(::kill(child, 0), 0) << name << " outlived its process " << child;
    }

    const int before = server.Count("/static/links/");
    window_->Watchdog().ResetIdle();
    Ticks(300);
    EXPECT_TRUE(server.WaitFor("/static/links/", before)) << "the idle refresh did not try the page again";
    EXPECT_FALSE(WaitForOwnPage(product, 30s).empty()) << "it hangs again, and our page comes back";
}

// A web process that dies under the page (the kernel's out-of-memory
// killer, a crash) leaves our page, not a blank view; ReLoad brings the page
// back in a fresh process.
TEST_F(HostilePageTest, WebProcessThatDiesLeavesOwnPage) {
    Choose("av1");
    const std::string product = server.Uri("/static/links/");
    ASSERT_TRUE(WaitForPage(product));
    // Every web process of this program goes; the view's is among them.
    std::error_code error;
    int killed = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const pid_t pid = std::atoi(entry.path().filename().c_str());
        if (pid <= 0) continue;
        const std::string stat = ReadFile(entry.path() / "stat");
        const auto close = stat.rfind(')');
        if (stat.find("(WebKitWebProces)") == std::string::npos || close == std::string::npos) continue;
        // Its parent chain leads here: the sandbox's two bubblewrap processes, then this one.
        pid_t up = std::atoi(stat.c_str() + close + 4);
        for (int depth = 0; depth < 4 && up > 1 && up != ::getpid(); ++depth) {
            const std::string parent = ReadFile("/proc/" + std::to_string(up) + "/stat");
            const auto end = parent.rfind(')');
            up = end == std::string::npos ? 0 : std::atoi(parent.c_str() + end + 4);
        }
        if (up == ::getpid()) killed += ::kill(pid, SIGKILL) == 0;
    }
    ASSERT_GT(killed, 0) << "no web process found";
    const std::string reason = WaitForOwnPage(product);
    EXPECT_NE(reason.find("ended unexpectedly"), std::string::npos) << reason;
    EXPECT_EQ(Evaluate("document.querySelector('h1').textContent"), "Links cannot be shown");
    const int before = server.Count("/static/links/");
    Activate("reload");
    EXPECT_TRUE(server.WaitFor("/static/links/", before));
    EXPECT_TRUE(RunUntil([&] { return Evaluate("document.title") == "/static/links/"; }));
}

// ---- Downloads -----------------------------------------------------------

// A person's choice that answers with a file opens the save dialog at the
// download directory with a safe name; the file is written only there.
TEST_F(HostilePageTest, ChosenAttachmentIsSavedWhereThePersonSays) {
    server.On("/ois/", HostileServer::Attachment("../.radar loop.kmz", "PK\x03\x04 globe"));
    Choose("av5");
    ASSERT_TRUE(RunUntil([] { return SaveDialogs().size() == 1; })) << "no save dialog";
    GtkWidget* dialog = SaveDialogs().front();
    EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(dialog)));
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), window_->Window());
    g_autofree char* name = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(dialog));
    EXPECT_STREQ(name, "radar loop.kmz");
    EXPECT_EQ(ShownFolder(dialog), DownloadDirectory().string());

    // The person picks another folder and types another name.
    const auto target = scratch.Path() / "saved" / "loop.kmz";
    std::filesystem::create_directories(target.parent_path());
    g_autoptr(GFile) saved = g_file_new_for_path(target.parent_path().c_str());
    ASSERT_TRUE(gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), saved, nullptr));
    RunFor(300ms);
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), "loop.kmz");
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);

    ASSERT_TRUE(RunUntil([] { return !OpenMessages().empty(); }));
    EXPECT_EQ(OpenMessages(), std::vector<std::string>{"Saved " + target.string() + "."});
    EXPECT_EQ(ReadFile(target), "PK\x03\x04 globe");
    EXPECT_EQ(FilesUnder(target.parent_path()), std::set<std::string>{"loop.kmz"}) << "no partial file left";
    EXPECT_EQ(CurrentUri(), server.Uri("/")) << "the page stays";
    // Besides the file, the desktop's list of recent files may name it.
    ExpectNothingWritten(".local/share/recently-used.xbel");
}

// A download that breaks off is told in one line, and leaves no part behind.
TEST_F(HostilePageTest, InterruptedDownloadIsToldInOneLine) {
    SoupServerMessage* sending = nullptr;
    server.On("/ois/", [&](SoupServerMessage* message) {
        SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
        soup_message_headers_append(headers, "Content-Disposition", "attachment; filename=\"big.zip\"");
        soup_message_headers_set_content_length(headers, 100000);  // more than ever comes
        soup_message_headers_set_content_type(headers, "application/zip", nullptr);
        soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
        // More than the engine reads before it decides what the content is.
        const std::string start = "PK" + std::string(4096, '\0');
        soup_message_body_append(soup_server_message_get_response_body(message), SOUP_MEMORY_COPY, start.data(),
                                 start.size());
        sending = message;
    });
    Choose("av5");
    ASSERT_TRUE(RunUntil([] { return SaveDialogs().size() == 1; })) << "no save dialog";
    GtkWidget* dialog = SaveDialogs().front();
    ShownFolder(dialog);
    const auto folder = scratch.Path() / "saved";
    std::filesystem::create_directories(folder);
    g_autoptr(GFile) saved = g_file_new_for_path(folder.c_str());
    ASSERT_TRUE(gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), saved, nullptr));
    RunFor(300ms);
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    RunFor(500ms);
    ASSERT_NE(sending, nullptr);
    g_autoptr(GIOStream) connection = soup_server_message_steal_connection(sending);  // the server goes away
    g_io_stream_close(connection, nullptr, nullptr);
    ASSERT_TRUE(RunUntil([] { return !OpenMessages().empty(); }, 20s)) << "nothing told";
    const auto messages = OpenMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].starts_with("The download of " + (folder / "big.zip").string() + " failed: "))
        << messages[0];
    EXPECT_EQ(messages[0].find('\n'), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(folder / "big.zip"));
    ExpectNothingWritten(".local/share/recently-used.xbel");
}

TEST_F(HostilePageTest, CancelledSaveWritesNothing) {
    server.On("/ois/", HostileServer::Attachment("data.zip", "PK", "application/zip"));
    Choose("av5");
    ASSERT_TRUE(RunUntil([] { return SaveDialogs().size() == 1; })) << "no save dialog";
    ShownFolder(SaveDialogs().front());
    gtk_dialog_response(GTK_DIALOG(SaveDialogs().front()), GTK_RESPONSE_CANCEL);
    RunFor(1s);
    EXPECT_TRUE(SaveDialogs().empty());
    EXPECT_TRUE(OpenMessages().empty()) << "a cancelled save is no failure";
    ExpectNothingWritten();
    Choose("av2");
    EXPECT_TRUE(WaitForPage(server.Uri("/std_brief/")));
}

// Files that no person asked for: no dialog, nothing written, the page stays.
struct RefusedDownload {
    const char* Name;
    std::function<void(HostilePageTest&, HostileServer&)> Start;
};

class RefusedDownloadTest : public HostilePageTest, public ::testing::WithParamInterface<RefusedDownload> {};

const RefusedDownload RefusedDownloads[] = {
    {"ScriptWithoutAClick",
     [](HostilePageTest&, HostileServer& server) {
         server.On("/file.kmz", HostileServer::Attachment("file.kmz", "PK"));
         server.On("/", HostileServer::Page("<title>Stand-in home</title><script>location.href = '/file.kmz';</script>"));
     }},
    {"IdleRefresh",
     [](HostilePageTest&, HostileServer& server) {
         server.On("/", HostileServer::Attachment("again.kmz", "PK"));
     }},
};

TEST_P(RefusedDownloadTest, NoDialogAndNothingWritten) {
    GetParam().Start(*this, server);
    const int before = server.Count("/");
    // The home page answers differently now; the person's view of it is refreshed without them.
    window_->Watchdog().ResetIdle();
    for (int i = 0; i < 300; ++i) window_->Tick();
    ASSERT_TRUE(server.WaitFor("/", before));
    RunFor(2s);
    EXPECT_TRUE(SaveDialogs().empty()) << "a save dialog nobody asked for";
    EXPECT_TRUE(OpenMessages().empty());
    ExpectNothingWritten();
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedDownloadTest, ::testing::ValuesIn(RefusedDownloads),
                         [](const auto& info) { return std::string(info.param.Name); });

// A person's click on a link to a file is a request for it.
TEST_F(HostilePageTest, ClickedLinkToAFileOpensTheSaveDialog) {
    server.On("/links.html", HostileServer::Page(
        "<title>Links</title><a href='/loop.kmz' style='position:fixed;inset:0;display:block'>Radar loop</a>"));
    server.On("/loop.kmz", HostileServer::Attachment("loop.kmz", "PK"));
    Choose("ss5");
    ASSERT_TRUE(WaitForPage(server.Uri("/links.html")));
    Click();
    ASSERT_TRUE(RunUntil([] { return SaveDialogs().size() == 1; })) << "no save dialog";
    ShownFolder(SaveDialogs().front());
    gtk_dialog_response(GTK_DIALOG(SaveDialogs().front()), GTK_RESPONSE_CANCEL);
    RunFor(500ms);
    EXPECT_TRUE(OpenMessages().empty());
    ExpectNothingWritten();
}

// ---- New windows ---------------------------------------------------------

struct NewWindowCase {
    const char* Name;
    const char* Page;
    bool Clicked;
    bool Opens;  // in the one view
};

const NewWindowCase NewWindowCases[] = {
    {"BlankTargetLinkClicked",
     "<a target='_blank' href='/std_brief/' style='position:fixed;inset:0;display:block'>Briefing</a>", true, true},
    {"WindowOpenFromAClick",
     "<div onclick=\"window.open('/std_brief/', 'briefing', 'width=300')\" style='position:fixed;inset:0'>Go</div>", true,
     true},
    {"WindowOpenWithoutAClick", "<script>window.open('/std_brief/');</script><h1>Pop-up</h1>", false, false},
    {"WindowOpenOnATimer", "<script>setTimeout(() => window.open('/std_brief/'), 100);</script>", false, false},
    {"BlankTargetToALocalFileClicked",
     "<a target='_blank' href='file:///etc/hostname' style='position:fixed;inset:0;display:block'>Local</a>", true,
     false},
};

class NewWindowTest : public HostilePageTest, public ::testing::WithParamInterface<NewWindowCase> {};

TEST_P(NewWindowTest, OpensInTheOneViewOnlyForAClick) {
    const NewWindowCase& row = GetParam();
    server.On("/links.html", HostileServer::Page(std::string("<title>Links</title>") + row.Page));
    Choose("ss5");
    ASSERT_TRUE(WaitForPage(server.Uri("/links.html")));
    if (row.Clicked) Click();
    if (row.Opens) {
        EXPECT_TRUE(WaitForPage(server.Uri("/std_brief/"))) << CurrentUri();
    } else {
        RunFor(2s);
        EXPECT_EQ(server.Count("/std_brief/"), 0);
        EXPECT_EQ(CurrentUri(), server.Uri("/links.html"));
    }
    GListModel* toplevels = gtk_window_get_toplevels();
    int windows = 0;
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
        g_autoptr(GObject) window = G_OBJECT(g_list_model_get_item(toplevels, i));
        windows += gtk_widget_get_visible(GTK_WIDGET(window));
    }
    EXPECT_EQ(windows, 1) << "a second window";
    ExpectNothingWritten();
}

INSTANTIATE_TEST_SUITE_P(Cases, NewWindowTest, ::testing::ValuesIn(NewWindowCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The context menu of a link offers to open it, not to open it elsewhere.
TEST_F(HostilePageTest, ContextMenuOffersNothingThatNeedsAnotherWindow) {
    server.On("/links.html", HostileServer::Page(
        "<title>Links</title><a href='/std_brief/' style='position:fixed;inset:0;display:block'>"
        "<img src='/a.gif' width=400 height=400></a>"));
    Choose("ss5");
    ASSERT_TRUE(WaitForPage(server.Uri("/links.html")));
    std::vector<WebKitContextMenuAction> offered;
    bool shown = false;
    struct Seen {
        std::vector<WebKitContextMenuAction>* Offered;
        bool* Shown;
    } seen{&offered, &shown};
    const gulong handler = g_signal_connect(View(), "context-menu",
        G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* menu, WebKitHitTestResult*, gpointer data) {
            auto* seen = static_cast<Seen*>(data);
            for (GList* item = webkit_context_menu_get_items(menu); item; item = item->next)
                seen->Offered->push_back(webkit_context_menu_item_get_stock_action(WEBKIT_CONTEXT_MENU_ITEM(item->data)));
            *seen->Shown = true;
            return TRUE;  // seen; not shown
        }), &seen);
    Click(3);
    ASSERT_TRUE(RunUntil([&] { return shown; })) << "no context menu";
    g_signal_handler_disconnect(View(), handler);
    const auto has = [&](WebKitContextMenuAction action) {
        return std::find(offered.begin(), offered.end(), action) != offered.end();
    };
    EXPECT_TRUE(has(WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK));
    for (auto action : {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW, WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW,
                        WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW})
        EXPECT_FALSE(has(action)) << action;
}

TEST(SafeFileNameTest, KeepsTheNameInItsDirectory) {
    const std::pair<std::string, std::string> cases[] = {
        {"radar.kmz", "radar.kmz"},
        {"../../.bashrc", "bashrc"},
        {"/etc/passwd", "passwd"},
        {"..\\..\\boot.ini", "boot.ini"},
        {".hidden", "hidden"},
        {"...", "download"},
        {"", "download"},
        {"dir/", "download"},
        {"line\nbreak.txt", "line_break.txt"},
        {"trailing. ", "trailing"},
        {"Ni\xc3\xb1o.png", "Ni\xc3\xb1o.png"},
        {std::string(300, 'a') + ".kmz", std::string(251, 'a') + ".kmz"},
    };
    for (const auto& [suggested, safe] : cases) EXPECT_EQ(SafeFileName(suggested), safe) << suggested;
    // Cut on a character boundary: 200 two-byte letters are 400 bytes.
    std::string wide;
    for (int i = 0; i < 200; ++i) wide += "\xc3\xb1";
    const std::string cut = SafeFileName(wide);
    EXPECT_LE(cut.size(), 255u);
    EXPECT_TRUE(g_utf8_validate(cut.c_str(), static_cast<gssize>(cut.size()), nullptr));
}

// ---- Leftover web process directories -------------------------------------

TEST(WebProcessLeftoversTest, RemovesOnlyOwnEndedDirectories) {
    ScratchDirectory scratch("leftovers");
    const pid_t self = ::getpid();
    const pid_t ended = [] {
        const pid_t child = ::fork();
        if (child == 0) ::_exit(0);
        int status = 0;
        ::waitpid(child, &status, 0);
        return child;  // gone, and collected
    }();
    struct Row {
        std::string Name;
        std::string Info;  // bwrapinfo.json, or none
        bool Removed;      // by RemoveEnded
        bool RemovedAtEnd;  // by RemoveAll
    };
    const auto info = [](pid_t child) {
        return "{\n    \"child-pid\": " + std::to_string(child) + ",\n    \"pid-namespace\": 4026532251\n}\n";
    };
    const std::string own = "webkit-" + std::to_string(self) + "-";
    const std::vector<Row> rows = {
        {own + "1", info(ended), true, true},
        {own + "2", info(self), false, true},       // its helper still runs
        {own + "3", "", false, true},               // not written yet: the helper is starting
        {own + "4", "{ \"child-pid\": ", false, true},
        {"webkit-1-5", info(ended), false, false},  // another program's
        {"webkit-" + std::to_string(self) + "0-6", info(ended), false, false},
        {own + "x", info(ended), false, false},
        {"something-else", info(ended), false, false},
    };
    for (const Row& row : rows) {
        std::filesystem::create_directories(scratch.Path() / row.Name);
        if (!row.Info.empty()) std::ofstream(scratch.Path() / row.Name / "bwrapinfo.json") << row.Info;
    }
    // A link is never followed, a plain file never taken for a directory.
    const auto outside = scratch.Path() / "outside";
    std::filesystem::create_directories(outside);
    std::ofstream(outside / "bwrapinfo.json") << info(ended);
    std::filesystem::create_directory_symlink(outside, scratch.Path() / (own + "7"));
    std::ofstream(scratch.Path() / (own + "8")) << info(ended);

    EXPECT_EQ(leftovers::RemoveEnded(scratch.Path(), self), 1);
    for (const Row& row : rows) EXPECT_EQ(!std::filesystem::exists(scratch.Path() / row.Name), row.Removed) << row.Name;
    EXPECT_EQ(leftovers::RemoveAll(scratch.Path(), self), 3);
    for (const Row& row : rows)
        EXPECT_EQ(!std::filesystem::exists(scratch.Path() / row.Name), row.RemovedAtEnd) << row.Name;
    EXPECT_TRUE(std::filesystem::exists(outside / "bwrapinfo.json"));
    EXPECT_TRUE(std::filesystem::is_symlink(scratch.Path() / (own + "7")));
    EXPECT_TRUE(std::filesystem::exists(scratch.Path() / (own + "8")));
    EXPECT_EQ(leftovers::RemoveEnded(scratch.Path() / "missing", self), 0);
}

}  // namespace
}  // namespace nimbrel::testing
