// A page's own alert, confirm and prompt: a box of ours that a person sees,
// never taken for a hang, gone with its page, and only a few in a row.

#include <gtest/gtest.h>

#include <gio/gio.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>

#include "Display.h"
#include "HostilePageFixture.h"
#include "MenuBar.h"

namespace nimbrel::testing {
namespace {

// The page's own boxes now on screen.
std::vector<GtkWindow*> PageBoxes() {
    std::vector<GtkWindow*> boxes;
    GListModel* toplevels = gtk_window_get_toplevels();  // owned by GTK
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
        g_autoptr(GObject) window = G_OBJECT(g_list_model_get_item(toplevels, i));
        const char* title = gtk_window_get_title(GTK_WINDOW(window));
        if (GTK_IS_MESSAGE_DIALOG(window) && gtk_widget_get_visible(GTK_WIDGET(window)) && title &&
            g_str_has_prefix(title, "Message from "))
            boxes.push_back(GTK_WINDOW(window));
    }
    return boxes;
}

// What the page says, under the line that says who asks.
std::string BoxText(GtkWindow* box, const char* part = "secondary-text") {
    g_autofree char* text = nullptr;
    g_object_get(box, part, &text, nullptr);
    return text ? text : "";
}

// The print dialogs now on screen.
std::vector<GtkWindow*> PrintDialogs() {
    const GType type = g_type_from_name("GtkPrintUnixDialog");  // known once GTK has made one
    return type ? Toplevels(type) : std::vector<GtkWindow*>{};
}

constexpr const char* AlertPage =
    "<title>Warned</title><script>alert('Tornado warning for your county'); document.title = 'Read';</script>";

class PageDialogsTest : public HostilePageFixture {
protected:
    void TearDown() override {
        HostilePageFixture::TearDown();
        EXPECT_TRUE(PageBoxes().empty()) << "a page's box outlived the window";
    }
};

// An alert is a page waiting for its reader, not a hung page: it stays, in a
// box of ours titled with the page's host, and nothing reloads the page.
TEST_F(PageDialogsTest, AlertIsShownAndNotTakenForAHang) {
    server.On("/static/links/", LoopbackServer::Page(AlertPage));
    Choose("av1");
    ASSERT_TRUE(RunUntil([] { return PageBoxes().size() == 1; })) << "no box";
    GtkWindow* box = PageBoxes().front();
    EXPECT_EQ(BoxText(box), "Tornado warning for your county");
    EXPECT_EQ(std::string(gtk_window_get_title(box)), "Message from 127.0.0.1");
    // A title bar cuts a small box's title short: who asks is said in the box.
    EXPECT_EQ(BoxText(box, "text"), "Message from 127.0.0.1");
    EXPECT_FALSE(gtk_window_get_modal(box)) << "the box takes the window from the person";
    EXPECT_EQ(gtk_window_get_transient_for(box), gtkWindow_);
    RunFor(15s);  // three times what a hung page gets
    EXPECT_EQ(server.Count("/static/links/"), 1) << "the page was loaded again";
    EXPECT_EQ(PageBoxes().size(), 1u);
    Answer(PageBoxes().front(), GTK_RESPONSE_OK);
    EXPECT_TRUE(RunUntil([&] { return Evaluate("document.title") == "Read"; })) << "the page did not go on";
    EXPECT_EQ(OwnPagePart("reason"), "");
    EXPECT_TRUE(PageBoxes().empty());
}

// A person sees the box over the window, with the keyboard, and answers it
// with a key; the page goes on and the window takes the next choice.
TEST_F(PageDialogsTest, AlertBoxIsSeenOnTopAndAnsweredWithAKey) {
    server.On("/static/links/", LoopbackServer::Page(AlertPage));
    x11::PointerToCorner();
    Choose("av1");
    std::vector<x11::WindowId> boxes;
    ASSERT_TRUE(RunUntil([&] { return (boxes = x11::WindowsNamed("Message from 127.0.0.1")).size() == 1; }))
        << "no box on the display";
    ASSERT_TRUE(RunUntil([&] { return x11::IsSeenOnTop(boxes.front()); })) << "the box is not seen on top";
    x11::Type({"Return"});
    EXPECT_TRUE(RunUntil([] { return PageBoxes().empty(); })) << "the key did not answer the box";
    EXPECT_TRUE(RunUntil([&] { return Evaluate("document.title") == "Read"; })) << "the page did not go on";
    EXPECT_EQ(gtk_window_get_focus(gtkWindow_), GTK_WIDGET(View())) << "the keyboard is not back on the page";
    Choose("av2");
    EXPECT_TRUE(WaitForPage(server.Uri("/std_brief/")));
}

// A box goes with the page that opened it, answered Cancel.
enum class Leaving { Choice, ReLoad, IdleRefresh };

struct LeavingCase {
    const char* Name;
    const char* Script;
    Leaving How;
    const char* Next;  // the path asked for next
};

const LeavingCase LeavingCases[] = {
    {"AlertAndAChoice", "alert('Warned')", Leaving::Choice, "/std_brief/"},
    {"ConfirmAndReLoad", "confirm('Stay?')", Leaving::ReLoad, "/static/links/"},
    {"PromptAndTheIdleRefresh", "prompt('Your county?', 'Here')", Leaving::IdleRefresh, "/static/links/"},
};

class BoxGoesWithItsPageTest : public PageDialogsTest, public ::testing::WithParamInterface<LeavingCase> {};

TEST_P(BoxGoesWithItsPageTest, ClosedWhenThePageGoes) {
    const LeavingCase& row = GetParam();
    server.On("/static/links/",
              LoopbackServer::Page(std::string("<title>Asking</title><script>") + row.Script + "</script>"));
    Choose("av1");
    ASSERT_TRUE(RunUntil([] { return PageBoxes().size() == 1; })) << "no box";
    GtkWindow* box = PageBoxes().front();
    g_object_add_weak_pointer(G_OBJECT(box), reinterpret_cast<gpointer*>(&box));
    const int before = server.Count(row.Next);
    switch (row.How) {
    case Leaving::Choice: Choose("av2"); break;
    case Leaving::ReLoad: Activate("reload"); break;
    case Leaving::IdleRefresh: TickToTheIdleRefresh(); break;
    }
    EXPECT_TRUE(server.WaitForRequest(row.Next, before, 5s)) << "the page's box kept the view from going on";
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
                         [](const auto& instance) { return std::string(instance.param.Name); });

// A page that opens box after box gets a few, answered or not; the rest are
// answered Cancel unseen, and the window takes the next choice.
TEST_F(PageDialogsTest, LoopOfBoxesIsCutAfterAFew) {
    server.On("/static/links/", LoopbackServer::Page(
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
            Answer(box, GTK_RESPONSE_OK);  // a person reads each and answers
        }
    }
    EXPECT_EQ(seen, (std::set<std::string>{"Box 1", "Box 2", "Box 3"}));
    Choose("av2");
    EXPECT_TRUE(WaitForPage(server.Uri("/std_brief/")));
    EXPECT_TRUE(PageBoxes().empty());
}

// A page that prints as it loads, and again every 300 ms, gets no print
// dialog, at its load nor after a reload; the window stays the person's
// meanwhile: on a window of its own each, F10 opens the first menu, and
// Ctrl+Q, typed once, quits.
TEST_F(PageDialogsTest, APageThatPrintsUnaskedGetsNoDialogAndTheWindowStaysThePersons) {
    server.On("/static/links/", LoopbackServer::Page(
        "<title>Printing</title><script>let printed = 0; print();"
        "setInterval(() => { print(); printed++; }, 300);</script>"));
    const auto bar = [this] { return gtk_widget_get_first_child(gtk_window_get_child(gtkWindow_)); };
    struct Case {
        const char* Key;
        std::function<bool()> Done;
        const char* Fault;
    };
    const Case cases[] = {
        {"ctrl+q", [&] { return gtkWindow_ == nullptr; }, "Ctrl+Q did not quit"},
        {"F10", [&] { return MenuBarOpenMenu(bar()) == 0; }, "F10 opened no menu"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Key);
        if (!gtkWindow_) StartWindow();
        Choose("av1");
        for (const char* load : {"the first load", "a reload"}) {
            SCOPED_TRACE(load);
            if (load[0] == 'a') Activate("reload");
            EXPECT_TRUE(RunUntil([&] { return Evaluate("printed >= 5") == "true"; })) << "the page stopped";
            EXPECT_TRUE(PrintDialogs().empty()) << "a print dialog that nobody asked for";
        }
        ASSERT_TRUE(RunUntil([&] { return gtk_window_is_active(gtkWindow_); })) << "the window never had the focus";
        x11::PointerToCorner();
        x11::Type({c.Key});
        EXPECT_TRUE(RunUntil(c.Done, 5s)) << c.Fault;
        EXPECT_TRUE(PrintDialogs().empty());
    }
    // The menu is closed as a person closes it.
    x11::Type({"Escape"});
    EXPECT_TRUE(RunUntil([&] { return MenuBarOpenMenu(bar()) < 0; }, 5s));
}

// A person's click on the page's own Print button gets the print dialog, not
// modal, once for the click however often the page asks; it goes with its page.
TEST_F(PageDialogsTest, OneClickOnThePagesPrintButtonGetsOneDialogThatGoesWithThePage) {
    server.On("/static/links/", LoopbackServer::Page(
        "<title>Print me</title><body style='margin: 0'>"
        "<button style='width: 100vw; height: 100vh' onclick='print(); setInterval(print, 300)'>Print</button>"));
    Choose("av1");
    ASSERT_TRUE(WaitForPage(server.Uri("/static/links/")));
    ASSERT_TRUE(RunUntil([&] { return gtk_window_is_active(gtkWindow_); })) << "the window never had the focus";
    Click();
    ASSERT_TRUE(RunUntil([] { return PrintDialogs().size() == 1; }, 5s)) << "the click got no print dialog";
    GtkWindow* dialog = PrintDialogs().front();
    EXPECT_FALSE(gtk_window_get_modal(dialog));
    EXPECT_EQ(gtk_window_get_transient_for(dialog), gtkWindow_);
    g_object_add_weak_pointer(G_OBJECT(dialog), reinterpret_cast<gpointer*>(&dialog));
    Answer(dialog, GTK_RESPONSE_CANCEL);
    EXPECT_TRUE(RunUntil([&] { return dialog == nullptr; }));
    EXPECT_EQ(gtk_window_get_focus(gtkWindow_), GTK_WIDGET(View())) << "the keyboard is not back on the page";
    RunFor(2s);
    EXPECT_TRUE(PrintDialogs().empty()) << "the page's further prints got a dialog";

    Click();
    ASSERT_TRUE(RunUntil([] { return PrintDialogs().size() == 1; }, 5s)) << "the next click got no print dialog";
    dialog = PrintDialogs().front();
    g_object_add_weak_pointer(G_OBJECT(dialog), reinterpret_cast<gpointer*>(&dialog));
    Choose("av2");
    EXPECT_TRUE(RunUntil([&] { return dialog == nullptr; })) << "the print dialog outlived its page";
    if (dialog) g_object_remove_weak_pointer(G_OBJECT(dialog), reinterpret_cast<gpointer*>(&dialog));
}

// Another X11 program, xev, given the keyboard as a newly opened window is;
// what it was typed is in its output.
class AnotherProgram {
public:
    explicit AnotherProgram(const std::filesystem::path& output) : output_(output) {
        g_autoptr(GSubprocessLauncher) launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE);
        g_subprocess_launcher_set_stdout_file_path(launcher, output.c_str());
        const char* argv[] = {"xev", "-geometry", "400x300+200+200", "-event", "keyboard", nullptr};
        g_autoptr(GError) error = nullptr;
        process_ = g_subprocess_launcher_spawnv(launcher, argv, &error);
        if (!process_) ADD_FAILURE() << error->message;
    }
    ~AnotherProgram() { End(); }
    AnotherProgram(const AnotherProgram&) = delete;
    AnotherProgram& operator=(const AnotherProgram&) = delete;

    // Its window, once it holds the focus; 0 if it never does.
    x11::WindowId Focused() {
        RunUntil([&] {
            const auto windows = x11::WindowsNamed("Event Tester");
            window_ = windows.size() == 1 && x11::ActiveWindow() == windows.front() ? windows.front() : 0;
            return window_ != 0;
        });
        return window_;
    }
    int KeysReceived() const {
        std::ifstream out(output_);
        int keys = 0;
        for (std::string line; std::getline(out, line);) keys += line.starts_with("KeyPress event");
        return keys;
    }
    // Closed, as a person closes it: the window manager gives the focus back.
    void End() {
        if (!process_) return;
        g_subprocess_force_exit(process_);
        g_subprocess_wait(process_, nullptr, nullptr);
        g_clear_object(&process_);
    }

private:
    std::filesystem::path output_;
    GSubprocess* process_ = nullptr;
    x11::WindowId window_ = 0;
};

// A page's box that comes while the person types in another program waits:
// their keys, Return among them, reach that program, and none answers the
// page. When the person comes back to the window, the box is there, on top
// with the keyboard; answered, the keyboard is on the page.
struct ElsewhereCase {
    const char* Name;
    const char* Script;
};

const ElsewhereCase ElsewhereCases[] = {
    {"Confirm", "document.title = confirm('Accept?') ? 'ACCEPTED BY KEYSTROKE' : 'Refused'"},
    {"Alert", "alert('Read this'); document.title = 'ACCEPTED BY KEYSTROKE'"},
};

class BoxWhileTypingInAnotherProgramTest : public PageDialogsTest,
                                           public ::testing::WithParamInterface<ElsewhereCase> {};

TEST_P(BoxWhileTypingInAnotherProgramTest, TakesNoKeyboardFromThePerson) {
    if (OnWayland())
        GTEST_SKIP() << "types into another program with xdotool and reads the X11 window manager's focus";
    server.On("/static/links/", LoopbackServer::Page(std::string("<title>Waiting</title><script>function ask() { ") +
                                                     GetParam().Script + "; }</script>"));
    Choose("av1");
    ASSERT_TRUE(WaitForPage(server.Uri("/static/links/")));
    AnotherProgram other(scratch.Path() / "xev.out");
    const x11::WindowId otherWindow = other.Focused();
    ASSERT_NE(otherWindow, 0u) << "the other program's window never had the focus";
    x11::PointerToCorner();
    ASSERT_EQ(Evaluate("setTimeout(ask, 0); 'asked'"), "asked");
    RunFor(1s);
    const std::vector<const char*> keys = {"e", "c", "h", "o", "space", "h", "i", "Return"};
    x11::Type(keys);
    EXPECT_TRUE(RunUntil([&] { return other.KeysReceived() == int(keys.size()); }, 5s))
        << other.KeysReceived() << " of " << keys.size() << " keys reached the program the person was typing in";
    EXPECT_EQ(x11::ActiveWindow(), otherWindow) << "the page's box took the focus";
    RunFor(500ms);
    EXPECT_STREQ(webkit_web_view_get_title(View()), "Waiting") << "the person's keys answered the page";
    const auto nimbrel = x11::WindowsNamed(gtk_window_get_title(gtkWindow_));
    ASSERT_EQ(nimbrel.size(), 1u);
    const auto marked = [&] {
        const auto state = x11::WindowState(nimbrel.front());
        return std::find(state.begin(), state.end(), "_NET_WM_STATE_DEMANDS_ATTENTION") != state.end();
    };
    EXPECT_TRUE(marked()) << "the window does not ask for attention for the waiting box";

    other.End();
    std::vector<x11::WindowId> boxes;
    ASSERT_TRUE(RunUntil([&] { return (boxes = x11::WindowsNamed("Message from 127.0.0.1")).size() == 1; }))
        << "no box once the person came back";
    EXPECT_TRUE(RunUntil([&] { return x11::IsSeenOnTop(boxes.front()); })) << "the box is not on top with the keyboard";
    EXPECT_TRUE(RunUntil([&] { return !marked(); })) << "the mark stays";
    x11::Type({"Escape"});
    EXPECT_TRUE(RunUntil([] { return PageBoxes().empty(); })) << "the key did not answer the box";
    EXPECT_TRUE(RunUntil([&] { return gtk_window_get_focus(gtkWindow_) == GTK_WIDGET(View()); }))
        << "the keyboard is not back on the page";
}

INSTANTIATE_TEST_SUITE_P(Cases, BoxWhileTypingInAnotherProgramTest, ::testing::ValuesIn(ElsewhereCases),
                         [](const auto& instance) { return std::string(instance.param.Name); });

}  // namespace
}  // namespace nimbrel::testing
