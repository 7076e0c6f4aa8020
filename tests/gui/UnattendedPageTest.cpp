// Pages that misbehave while nobody watches the window, served on loopback
// one stand-in per case: their own boxes, memory, a processor kept busy,
// downloads and redirects. The effect is checked from outside: what is on
// screen, what the server got, what is on disk, the web process's processor
// time and memory.

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <set>

#include "Endpoints.h"
#include "Files.h"
#include "Harness.h"
#include "HostileServer.h"
#include "MainWindow.h"
#include "ProcessCpu.h"
#include "WindowFixture.h"

namespace nimbrel::testing {
namespace {

constexpr const char* WebProcessName = "WebKitWebProces";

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

// Visible windows of GTK's own kind `type`, and of ours titled "Message from ...".
std::vector<GtkWindow*> Visible(const std::function<bool(GtkWindow*)>& which) {
    std::vector<GtkWindow*> windows;
    GListModel* toplevels = gtk_window_get_toplevels();  // owned by GTK
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
        g_autoptr(GObject) window = G_OBJECT(g_list_model_get_item(toplevels, i));
        if (gtk_widget_get_visible(GTK_WIDGET(window)) && which(GTK_WINDOW(window)))
            windows.push_back(GTK_WINDOW(window));
    }
    return windows;
}

std::vector<GtkWindow*> SaveDialogs() {
    return Visible([](GtkWindow* window) { return GTK_IS_FILE_CHOOSER_DIALOG(window); });
}

// The page's own boxes now on screen.
std::vector<GtkWindow*> PageBoxes() {
    return Visible([](GtkWindow* window) {
        const char* title = gtk_window_get_title(window);
        return GTK_IS_MESSAGE_DIALOG(window) && title && g_str_has_prefix(title, "Message from ");
    });
}

std::string BoxText(GtkWindow* box) {
    g_autofree char* text = nullptr;
    g_object_get(box, "text", &text, nullptr);
    return text ? text : "";
}

// The processor time of the web processes of this program, in seconds.
double WebProcessorTime() {
    double total = 0;
    for (const auto& [process, used] : ProcessorTimeBelow(::getpid(), WebProcessName)) total += used;
    return total;
}

// The window with every endpoint pointed at the hostile server.
// Public, so that a table's rows can act on it.
class UnattendedPageTest : public ::testing::Test {
public:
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
        window_ = MainWindow::Start(GtkEnvironment::Application(), {appDirectory, settingsFile});
        gtkWindow_ = window_->Window();
        g_object_add_weak_pointer(G_OBJECT(gtkWindow_), reinterpret_cast<gpointer*>(&gtkWindow_));
        ASSERT_TRUE(server.WaitFor("/")) << "the start page was never asked for";
        ASSERT_TRUE(WaitForPage(server.Uri("/")));
    }

    void TearDown() override {
        for (GtkWindow* dialog : SaveDialogs()) gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
        EXPECT_TRUE(RunUntil([] { return SaveDialogs().empty(); })) << "a save dialog stays";
        if (gtkWindow_) {
            gtk_window_close(gtkWindow_);
            EXPECT_TRUE(RunUntil([this] { return gtkWindow_ == nullptr; })) << "the window did not close";
        }
        EXPECT_TRUE(PageBoxes().empty()) << "a page's box outlived the window";
        CloseMessages();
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

    // The page's answer to a script, as text; empty when none comes within a few seconds.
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
    std::string WaitForOwnPage(const std::string& uri, std::chrono::milliseconds timeout = 15s) {
        std::string reason;
        RunUntil([&] {
            if (CurrentUri() != uri || webkit_web_view_is_loading(View())) return false;
            reason = OwnPagePart("reason");
            return !reason.empty();
        }, timeout);
        return reason;
    }

    // A person's click at the middle of the web view, through the display server.
    void Click() {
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
        const char* click[] = {"xdotool", "mousemove", "0", "0", "mousemove", "--window", id, "--sync",
                               x.c_str(), y.c_str(), "click", "1", "mousemove", "0", "0", nullptr};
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
    ScratchDirectory scratch{"unattended"};
    std::filesystem::path appDirectory;
    std::filesystem::path settingsFile;
    std::set<std::string> homeBefore, downloadsBefore;
    MainWindow* window_ = nullptr;
    GtkWindow* gtkWindow_ = nullptr;  // cleared when the window is destroyed
};

// ---- The page's own boxes -------------------------------------------------

// An alert is a page waiting for its reader, not a hung page: it stays, in a
// box of ours titled with the page's host, and nothing reloads the page.
TEST_F(UnattendedPageTest, AlertIsShownAndNotTakenForAHang) {
    server.On("/static/links/", HostileServer::Page(
        "<title>Warned</title><script>alert('Tornado warning for your county'); document.title = 'Read';</script>"));
    Choose("av1");
    ASSERT_TRUE(RunUntil([] { return PageBoxes().size() == 1; })) << "no box";
    GtkWindow* box = PageBoxes().front();
    EXPECT_EQ(BoxText(box), "Tornado warning for your county");
    EXPECT_EQ(std::string(gtk_window_get_title(box)), "Message from 127.0.0.1");
    EXPECT_EQ(gtk_window_get_transient_for(box), gtkWindow_);
    RunFor(15s);  // three times what a hung page gets
    EXPECT_EQ(server.Count("/static/links/"), 1) << "the page was loaded again";
    EXPECT_EQ(PageBoxes().size(), 1u);
    gtk_dialog_response(GTK_DIALOG(PageBoxes().front()), GTK_RESPONSE_OK);
    EXPECT_TRUE(RunUntil([&] { return Evaluate("document.title") == "Read"; })) << "the page did not go on";
    EXPECT_EQ(OwnPagePart("reason"), "");
    EXPECT_TRUE(PageBoxes().empty());
}

// A person sees the box over the window, with the keyboard, and answers it
// with a key; the page goes on and the window takes the next choice.
TEST_F(UnattendedPageTest, AlertBoxIsSeenOnTopAndAnsweredWithAKey) {
    server.On("/static/links/", HostileServer::Page(
        "<title>Warned</title><script>alert('Tornado warning for your county'); document.title = 'Read';</script>"));
    x11::PointerToCorner();
    Choose("av1");
    std::vector<x11::WindowId> boxes;
    ASSERT_TRUE(RunUntil([&] { return (boxes = x11::WindowsNamed("Message from 127.0.0.1")).size() == 1; }))
        << "no box on the display";
    ASSERT_TRUE(RunUntil([&] { return x11::IsSeenOnTop(boxes.front()); })) << "the box is not seen on top";
    x11::Type({"Return"});
    EXPECT_TRUE(RunUntil([] { return PageBoxes().empty(); })) << "the key did not answer the box";
    EXPECT_TRUE(RunUntil([&] { return Evaluate("document.title") == "Read"; })) << "the page did not go on";
    Choose("av2");
    EXPECT_TRUE(WaitForPage(server.Uri("/std_brief/")));
}

// A box goes with the page that opened it, answered Cancel.
struct LeavingCase {
    const char* Name;
    const char* Script;
    std::function<void(UnattendedPageTest&)> Leave;
    const char* Next;  // the path asked for next
};

class BoxGoesWithItsPageTest : public UnattendedPageTest, public ::testing::WithParamInterface<LeavingCase> {};

const LeavingCase LeavingCases[] = {
    {"AlertAndAChoice", "alert('Warned')", [](UnattendedPageTest& test) { test.Choose("av2"); }, "/std_brief/"},
    {"ConfirmAndReLoad", "confirm('Stay?')", [](UnattendedPageTest& test) { test.Activate("reload"); },
     "/static/links/"},
    {"PromptAndTheIdleRefresh", "prompt('Your county?', 'Here')",
     [](UnattendedPageTest& test) {
         test.window_->Watchdog().IdleSeconds = IdleWatchdog::RefreshSeconds - 1;
         test.Ticks(1);
     },
     "/static/links/"},
};

TEST_P(BoxGoesWithItsPageTest, ClosedWhenThePageGoes) {
    const LeavingCase& row = GetParam();
    server.On("/static/links/", HostileServer::Page(std::string("<title>Asking</title><script>") + row.Script +
                                                    "</script>"));
    Choose("av1");
    ASSERT_TRUE(RunUntil([] { return PageBoxes().size() == 1; })) << "no box";
    GtkWindow* box = PageBoxes().front();
    g_object_add_weak_pointer(G_OBJECT(box), reinterpret_cast<gpointer*>(&box));
    const int before = server.Count(row.Next);
    row.Leave(*this);
    EXPECT_TRUE(server.WaitFor(row.Next, before, 5s)) << "the page's box kept the view from going on";
    EXPECT_TRUE(RunUntil([&] { return box == nullptr; }, 5s)) << "the box outlived its page";
    if (box) g_object_remove_weak_pointer(G_OBJECT(box), reinterpret_cast<gpointer*>(&box));
    // A page loaded again asks again, in a box of its own.
    if (std::string(row.Next) == "/static/links/")
        EXPECT_TRUE(RunUntil([] { return PageBoxes().size() == 1; }));
    else
        EXPECT_TRUE(WaitForPage(server.Uri(row.Next)));
    EXPECT_EQ(OwnPagePart("reason"), "") << "taken for a hang";
}

INSTANTIATE_TEST_SUITE_P(Cases, BoxGoesWithItsPageTest, ::testing::ValuesIn(LeavingCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// A page that opens box after box gets a few, answered or not; the rest are
// answered Cancel unseen, and the window takes the next choice.
TEST_F(UnattendedPageTest, LoopOfBoxesIsCutAfterAFew) {
    server.On("/static/links/", HostileServer::Page(
        "<title>Nagging</title><script>let n = 0;"
        "function again() { n++; confirm('Box ' + n); document.title = 'Asked ' + n; setTimeout(again, 10); }"
        "again();</script>"));
    Choose("av1");
    std::set<std::string> seen;
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < until) {
        RunFor(200ms);
        for (GtkWindow* box : PageBoxes()) {
            seen.insert(BoxText(box));
            gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_OK);  // a person reads each and answers
        }
    }
    EXPECT_EQ(seen, (std::set<std::string>{"Box 1", "Box 2", "Box 3"}));
    Choose("av2");
    EXPECT_TRUE(WaitForPage(server.Uri("/std_brief/")));
    EXPECT_TRUE(PageBoxes().empty());
}

// ---- Redirects away from the web ----------------------------------------

struct RedirectCase {
    const char* Name;
    const char* To;
    const char* Reason;  // words the reason must hold
};

const RedirectCase RedirectCases[] = {
    {"ToALocalFile", "file:///etc/passwd", "a file on this computer"},
    {"ToADataAddress", "data:text/html,<h1 id=planted>Planted</h1>", "data:"},
    {"ToAScript", "javascript:document.write('planted')", "javascript:"},
    {"ToFtp", "ftp://127.0.0.1/pub/file", "ftp:"},
    {"ToAnUnknownScheme", "weather:radar", "weather:"},
};

class RefusedRedirectTest : public UnattendedPageTest, public ::testing::WithParamInterface<RedirectCase> {};

// Whatever was shown before (here our page for another product) gives way
// to our page for the product, with the redirect's own reason.
TEST_P(RefusedRedirectTest, GetsOwnPageWithItsReason) {
    const RedirectCase& row = GetParam();
    server.On("/std_brief/", HostileServer::Page("<h1>Gone</h1>", SOUP_STATUS_NOT_FOUND));
    Choose("av2");
    ASSERT_NE(WaitForOwnPage(server.Uri("/std_brief/")).find("404"), std::string::npos);
    server.On("/static/links/", HostileServer::Redirect(row.To));
    Choose("av1");
    ASSERT_TRUE(server.WaitFor("/static/links/"));
    const std::string reason = WaitForOwnPage(server.Uri("/static/links/"));
    std::cout << row.Name << ": " << reason << "\n";
    EXPECT_NE(reason.find(row.Reason), std::string::npos) << reason;
    EXPECT_EQ(Evaluate("document.querySelector('h1').textContent"), "Links cannot be shown");
    EXPECT_EQ(Evaluate("document.getElementById('planted')"), "");
    // The next refresh asks the product's own address again.
    const int before = server.Count("/static/links/");
    window_->Watchdog().IdleSeconds = IdleWatchdog::RefreshSeconds - 1;
    Ticks(1);
    EXPECT_TRUE(server.WaitFor("/static/links/", before));
    EXPECT_FALSE(WaitForOwnPage(server.Uri("/static/links/")).empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedRedirectTest, ::testing::ValuesIn(RedirectCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// A page that says it is 2 GB long is refused before it is read, for its size.
TEST_F(UnattendedPageTest, HugePageIsRefusedForItsSize) {
    server.On("/regional/world/historical.php", [](SoupServerMessage* message) {
        soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
        SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
        soup_message_headers_set_content_length(headers, goffset(2048) * 1024 * 1024);
        soup_message_headers_set_content_type(headers, "text/plain", nullptr);
        const std::string start = "Huge " + std::string(8192, 'x');  // and no more comes
        soup_message_body_append(soup_server_message_get_response_body(message), SOUP_MEMORY_COPY, start.data(),
                                 start.size());
    });
    Choose("qk3");
    const std::string reason = WaitForOwnPage(server.Uri("/regional/world/historical.php"));
    EXPECT_NE(reason.find("too large to show: the server sends 2048 MB"), std::string::npos) << reason;
}

// ---- Downloads ------------------------------------------------------------

// A person's click on a link with a `download` attribute asks for the file,
// though the server sends it as an ordinary page.
TEST_F(UnattendedPageTest, ClickedDownloadLinkOpensTheSaveDialog) {
    server.On("/links.html", HostileServer::Page(
        "<title>Links</title><a href='/loop.txt' download='loop.txt' "
        "style='position:fixed;inset:0;display:block'>Radar loop</a>"));
    server.On("/loop.txt", [](SoupServerMessage* message) {
        soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
        soup_server_message_set_response(message, "text/plain", SOUP_MEMORY_COPY, "loop", 4);
    });
    Choose("ss5");
    ASSERT_TRUE(WaitForPage(server.Uri("/links.html")));
    Click();
    ASSERT_TRUE(RunUntil([] { return SaveDialogs().size() == 1; })) << "no save dialog";
    g_autofree char* name = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(SaveDialogs().front()));
    EXPECT_STREQ(name, "loop.txt");
    RunFor(500ms);
    gtk_dialog_response(GTK_DIALOG(SaveDialogs().front()), GTK_RESPONSE_CANCEL);
    RunFor(500ms);
    EXPECT_EQ(CurrentUri(), server.Uri("/links.html"));
    ExpectNothingWritten();
}

// A script clicking such a link is no person.
TEST_F(UnattendedPageTest, ScriptedDownloadLinkIsRefused) {
    server.On("/links.html", HostileServer::Page(
        "<title>Links</title><a id=link href='/loop.txt' download>Radar loop</a>"
        "<script>setTimeout(() => document.getElementById('link').click(), 500);</script>"));
    Choose("ss5");
    ASSERT_TRUE(WaitForPage(server.Uri("/links.html")));
    RunFor(4s);
    EXPECT_TRUE(SaveDialogs().empty()) << "a save dialog nobody asked for";
    ExpectNothingWritten();
}

// One click that sets twenty downloads going gets one save dialog; the rest
// are refused, then and after that dialog is answered.
TEST_F(UnattendedPageTest, OneClickGetsOneSaveDialog) {
    std::string frames;
    for (int i = 0; i < 20; ++i) {
        const std::string path = "/file" + std::to_string(i) + ".kmz";
        server.On(path, HostileServer::Attachment("file" + std::to_string(i) + ".kmz", "PK"));
        frames += "add('" + path + "');";
    }
    server.On("/links.html", HostileServer::Page(
        "<title>Links</title><div id=all style='position:fixed;inset:0'>All files</div><script>"
        "function add(path) { const f = document.createElement('iframe'); f.src = path; document.body.append(f); }"
        "document.getElementById('all').onclick = () => {" + frames + "};</script>"));
    Choose("ss5");
    ASSERT_TRUE(WaitForPage(server.Uri("/links.html")));
    Click();
    ASSERT_TRUE(RunUntil([] { return SaveDialogs().size() == 1; })) << "no save dialog";
    RunFor(3s);
    EXPECT_EQ(SaveDialogs().size(), 1u);
    RunFor(500ms);  // the dialog reads its folder
    gtk_dialog_response(GTK_DIALOG(SaveDialogs().front()), GTK_RESPONSE_CANCEL);
    RunFor(3s);
    EXPECT_TRUE(SaveDialogs().empty()) << "another dialog for the same click";
    ExpectNothingWritten();
}

// An idle refresh that the server answers with a file has nothing to show:
// our page says why, and the next refresh tries again.
TEST_F(UnattendedPageTest, IdleRefreshAnsweredWithAFileGetsOwnPage) {
    server.On("/", HostileServer::Attachment("again.kmz", "PK"));
    const int before = server.Count("/");
    window_->Watchdog().IdleSeconds = IdleWatchdog::RefreshSeconds - 1;
    Ticks(1);
    ASSERT_TRUE(server.WaitFor("/", before));
    const std::string reason = WaitForOwnPage(server.Uri("/"));
    EXPECT_NE(reason.find("with a file to save (again.kmz)"), std::string::npos) << reason;
    EXPECT_TRUE(SaveDialogs().empty());
    const int again = server.Count("/");
    window_->Watchdog().IdleSeconds = IdleWatchdog::RefreshSeconds - 1;
    Ticks(1);
    EXPECT_TRUE(server.WaitFor("/", again)) << "the next refresh did not try again";
    EXPECT_FALSE(WaitForOwnPage(server.Uri("/")).empty());
    ExpectNothingWritten();
}

// ---- A processor kept busy -------------------------------------------------

// A Web Worker that spins leaves the page answering while its process burns
// a core. After a minute without anyone at the window the process is ended
// and our page says why; the next refresh tries again.
TEST_F(UnattendedPageTest, RunawayWorkerIsEndedAfterAMinute) {
    server.On("/worker.js", [](SoupServerMessage* message) {
        soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
        soup_server_message_set_response(message, "text/javascript", SOUP_MEMORY_STATIC, "for (;;) {}", 11);
    });
    server.On("/static/links/", HostileServer::Page(
        "<title>Busy</title><h1>Busy</h1><script>new Worker('/worker.js');</script>"));
    Choose("av1");
    ASSERT_TRUE(WaitForPage(server.Uri("/static/links/")));
    ASSERT_TRUE(server.WaitFor("/worker.js"));
    const auto start = std::chrono::steady_clock::now();
    const double usedAtStart = WebProcessorTime();
    RunFor(20s);
    const double share = (WebProcessorTime() - usedAtStart) / 20;
    std::cout << "the spinning page's web processes used " << share << " of a core\n";
    EXPECT_GT(share, 0.8) << "the stand-in does not spin";
    EXPECT_EQ(Evaluate("document.title"), "Busy") << "the page itself answers";

    const std::string reason = WaitForOwnPage(server.Uri("/static/links/"), 60s);
    const auto after = std::chrono::steady_clock::now() - start;
    std::cout << "ended after " << std::chrono::duration_cast<std::chrono::seconds>(after).count() << " s\n";
    EXPECT_NE(reason.find("kept the processor busy for a minute"), std::string::npos) << reason;
    EXPECT_GE(after, 55s);
    const double quiet = WebProcessorTime();
    RunFor(10s);
    EXPECT_LT(WebProcessorTime() - quiet, 1.0) << "something still spins";

    const int before = server.Count("/static/links/");
    window_->Watchdog().IdleSeconds = IdleWatchdog::RefreshSeconds - 1;
    Ticks(1);
    EXPECT_TRUE(server.WaitFor("/static/links/", before)) << "the next refresh did not try again";
    EXPECT_TRUE(RunUntil([&] { return Evaluate("document.title") == "Busy"; }));
}

// A person who uses the page now and then keeps it, however busy it is.
TEST_F(UnattendedPageTest, BusyPageInUseIsKept) {
    server.On("/worker.js", [](SoupServerMessage* message) {
        soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
        soup_server_message_set_response(message, "text/javascript", SOUP_MEMORY_STATIC, "for (;;) {}", 11);
    });
    server.On("/static/links/", HostileServer::Page(
        "<title>Busy</title><h1>Busy</h1><script>new Worker('/worker.js');</script>"));
    Choose("av1");
    ASSERT_TRUE(WaitForPage(server.Uri("/static/links/")));
    for (int i = 0; i < 5; ++i) {
        RunFor(20s);
        Click();
    }
    EXPECT_EQ(OwnPagePart("reason"), "");
    EXPECT_EQ(Evaluate("document.title"), "Busy");
    EXPECT_EQ(server.Count("/static/links/"), 1);
}

// ---- Memory ------------------------------------------------------------------

// A memory cgroup of the test's own below the one it runs in, capped at
// `limit` bytes, removed afterwards with whatever it held moved back out.
// Empty `Why()` when it could be made.
class MemoryCgroup {
public:
    explicit MemoryCgroup(unsigned long long limit) {
        std::ifstream own("/proc/self/cgroup");
        std::string line, v1, v2;
        while (std::getline(own, line)) {
            if (line.find(":memory:") != std::string::npos) v1 = line.substr(line.find(":memory:") + 8);
            if (line.starts_with("0::")) v2 = line.substr(3);
        }
        std::error_code error;
        if (!v1.empty() && std::filesystem::is_directory("/sys/fs/cgroup/memory" + v1, error)) {
            parent_ = "/sys/fs/cgroup/memory" + v1;
            limitFile_ = "memory.limit_in_bytes";
        } else if (!v2.empty() && std::filesystem::exists("/sys/fs/cgroup" + v2 + "/memory.max", error)) {
            parent_ = "/sys/fs/cgroup" + v2;
            limitFile_ = "memory.max";
        } else {
            why_ = "this machine has no memory cgroup to make one in";
            return;
        }
        path_ = parent_ / ("nimbrel-test-" + std::to_string(::getpid()));
        if (!std::filesystem::create_directory(path_, error)) {
            why_ = "cannot make " + path_.string() + ": " + error.message();
            path_.clear();
            return;
        }
        if (!Write(path_ / limitFile_, std::to_string(limit))) why_ = "cannot cap " + path_.string();
    }
    ~MemoryCgroup() {
        if (path_.empty()) return;
        // Ended processes leave the cgroup a moment later.
        for (int i = 0; i < 50; ++i) {
            std::ifstream in(path_ / "cgroup.procs");
            for (pid_t process = 0; in >> process;) Write(parent_ / "cgroup.procs", std::to_string(process));
            if (::rmdir(path_.c_str()) == 0) return;
            RunFor(100ms);
        }
        ADD_FAILURE() << "the test's cgroup " << path_ << " could not be removed";
    }
    const std::string& Why() const { return why_; }
    bool Take(pid_t process) { return Write(path_ / "cgroup.procs", std::to_string(process)); }

private:
    static bool Write(const std::filesystem::path& file, const std::string& text) {
        std::ofstream out(file);
        out << text << std::flush;
        return static_cast<bool>(out);
    }
    std::filesystem::path parent_, path_;
    std::string limitFile_, why_;
};

unsigned long long ResidentBytes(pid_t process) {
    std::ifstream in("/proc/" + std::to_string(process) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with("VmRSS:")) return std::stoull(line.substr(6)) * 1024;
    return 0;
}

// A page that grows its process half a gigabyte a second is ended by the
// engine long before the machine's memory is gone, and our page says why.
// Its process runs in a cgroup of 6 GiB, so that a failure ends only it.
TEST_F(UnattendedPageTest, MemoryBombIsEndedWithOwnPage) {
    MemoryCgroup cgroup(6ull << 30);
    if (!cgroup.Why().empty()) GTEST_SKIP() << "no memory cgroup: " << cgroup.Why();
    server.On("/static/links/", HostileServer::Page(
        "<title>Bomb</title><h1>Bomb</h1><script>const keep = [];"
        "setTimeout(() => setInterval(() => {"
        "  for (let i = 0; i < 5; i++) keep.push(new Uint8Array(25 << 20).fill(7));"
        "}, 250), 2000);</script>"));
    Choose("av1");
    ASSERT_TRUE(WaitForPage(server.Uri("/static/links/")));
    const auto processes = ProcessorTimeBelow(::getpid(), WebProcessName);
    ASSERT_FALSE(processes.empty()) << "no web process found";
    for (const auto& [process, used] : processes) ASSERT_TRUE(cgroup.Take(process)) << "cannot move " << process;

    unsigned long long peak = 0;
    std::string reason;
    RunUntil([&] {
        for (const auto& [process, used] : processes) peak = std::max(peak, ResidentBytes(process));
        if (CurrentUri() != server.Uri("/static/links/") || webkit_web_view_is_loading(View())) return false;
        reason = OwnPagePart("reason");
        return !reason.empty();
    }, 60s);
    std::cout << "the web process grew to " << (peak >> 20) << " MB\n";
    EXPECT_NE(reason.find("more memory than Nimbrel lets one page have"), std::string::npos) << reason;
    EXPECT_LT(peak, 5ull << 30);
    EXPECT_EQ(Evaluate("document.querySelector('h1').textContent"), "Links cannot be shown");
}

}  // namespace
}  // namespace nimbrel::testing
