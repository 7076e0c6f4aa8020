// Servers that answer with pages of their own, hosts that never answer or
// cannot be asked, and the bar that shows a load under way: what the person
// sees, and what the servers receive.

#include <gtest/gtest.h>

#include <chrono>

#include "Harness.h"
#include "HostilePageFixture.h"
#include "LoopbackServer.h"
#include "MainWindow.h"
#include "WindowFixture.h"
#include "FailurePages.h"

// Last: Xlib's macros would rename words of the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/x11/gdkx.h>
#undef Status  // a field of the server's answers

namespace nimbrel::testing {
namespace {

class ServerAnswerTest : public HostilePageFixture {
protected:
    std::string Heading() { return Evaluate("document.querySelector('h1')?.textContent"); }
};

// ---- What a server answers ------------------------------------------------

// A page of the server's own for an error status: where the product went, a
// notice, a check that sets a cookie and comes back. It asks for a picture of
// its own, which the server logs.
std::string ServerPage(const std::string& title) {
    return "<!DOCTYPE html><title>" + title + "</title><h1>" + title +
           "</h1><p>See <a href='/new/'>the new address</a>.</p><img src='/own-logo.gif'>";
}

LoopbackServer::Handler EmptyChunked(guint status) {
    return [status](SoupServerMessage* message) {
        soup_server_message_set_status(message, status, nullptr);
        SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
        soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
        soup_message_headers_set_content_type(headers, "text/html", nullptr);
        soup_message_body_complete(soup_server_message_get_response_body(message));
    };
}

// 503 with a script that sets a cookie and loads the page again; with the
// cookie the product itself.
void CheckingYourBrowser(SoupServerMessage* message) {
    const char* cookie =
        soup_message_headers_get_one(soup_server_message_get_request_headers(message), "Cookie");
    soup_message_headers_append(soup_server_message_get_response_headers(message), "Cache-Control", "no-store");
    const bool checked = cookie && std::string(cookie).find("checked=1") != std::string::npos;
    const std::string body =
        checked ? ServerPage("The product")
            : ServerPage("Checking your browser") +
                  "<script>document.cookie = 'checked=1; path=/'; setTimeout(() => location.reload(), 200);</script>";
    soup_server_message_set_status(message, checked ? SOUP_STATUS_OK : SOUP_STATUS_SERVICE_UNAVAILABLE, nullptr);
    soup_server_message_set_response(message, "text/html", SOUP_MEMORY_COPY, body.data(), body.size());
}

std::function<void(LoopbackServer&, const std::string&)> Answering(const std::string& body, guint status) {
    return [=](LoopbackServer& server, const std::string& path) { server.On(path, LoopbackServer::Page(body, status)); };
}

struct AnswerCase {
    const char* Name;
    std::function<void(LoopbackServer&, const std::string& path)> Route;  // for the product's path
    const char* ServerTitle;        // the server's page is shown with this title; or null:
    const char* Reason;             // our page, with these words in its reason
};
void PrintTo(const AnswerCase& row, std::ostream* out) { *out << row.Name; }


const AnswerCase AnswerCases[] = {
    {"ForbiddenWithAPage", Answering(ServerPage("Access denied"), SOUP_STATUS_FORBIDDEN), "Access denied", nullptr},
    {"NotFoundWithAMovedPage", Answering(ServerPage("This page has moved"), SOUP_STATUS_NOT_FOUND),
     "This page has moved", nullptr},
    {"GoneWithAPage", Answering(ServerPage("Retired"), SOUP_STATUS_GONE), "Retired", nullptr},
    {"MaintenanceNotice", Answering(ServerPage("Down for maintenance"), SOUP_STATUS_SERVICE_UNAVAILABLE),
     "Down for maintenance", nullptr},
    {"CheckingYourBrowser", [](LoopbackServer& server, const std::string& path) {
         server.On(path, LoopbackServer::Handler(CheckingYourBrowser));
     }, "The product", nullptr},
    {"NotFoundEmpty", Answering("", SOUP_STATUS_NOT_FOUND), nullptr, "The server answered 404 Not Found"},
    {"UnavailableEmptyChunked", [](LoopbackServer& server, const std::string& path) {
         server.On(path, EmptyChunked(SOUP_STATUS_SERVICE_UNAVAILABLE));
     }, nullptr, "The server answered 503 Service Unavailable"},
    {"NotFoundNotAPage", [](LoopbackServer& server, const std::string& path) {
         server.On(path, LoopbackServer::Answer{.Status = SOUP_STATUS_NOT_FOUND, .Type = "application/octet-stream",
                                                .Body = "\x01\x02"});
     }, nullptr, "The server answered 404 Not Found"},
};

class ServerAnswerCaseTest : public ServerAnswerTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(ServerAnswerCaseTest, ShowsTheServersPageOrSaysWhy) {
    const AnswerCase& row = GetParam();
    const std::string path = "/static/links/";  // the entry "Links"
    row.Route(server, path);
    Choose("av1");
    ASSERT_TRUE(server.WaitForRequest(path));
    const std::string product = server.Uri(path);
    if (row.ServerTitle) {
        EXPECT_TRUE(RunUntil([&] {
            return CurrentUri() == product && !webkit_web_view_is_loading(View()) &&
                   Evaluate("document.title") == row.ServerTitle;
        })) << "shows " << Evaluate("document.title");
        EXPECT_TRUE(server.WaitForRequest("/own-logo.gif")) << "the server's page did not load its own picture";
        EXPECT_EQ(Evaluate("document.getElementById('reason')"), "");
    } else {
        const std::string reason = WaitForOwnPage(product);
        EXPECT_NE(reason.find(row.Reason), std::string::npos) << reason;
        EXPECT_EQ(Heading(), "Links cannot be shown");
    }
    EXPECT_TRUE(OpenMessages().empty());
    ExpectNothingWritten();  // an error's answer is never saved as a file
}

INSTANTIATE_TEST_SUITE_P(Cases, ServerAnswerCaseTest, ::testing::ValuesIn(AnswerCases),
                         [](const auto& instance) { return std::string(instance.param.Name); });

// A link on a product's page to a host that takes the request and never
// answers ends in our page under the link's address, within the minute a
// silent server is given and a margin.
TEST_F(ServerAnswerTest, LinkToASilentHostEndsInOwnPage) {
    LoopbackServer silent("127.0.0.2");
    silent.On("/never", LoopbackServer::Silence());
    server.On("/links.html", LoopbackServer::Page("<title>Links</title><a id=away href='" + silent.Uri("/never") +
                                                  "'>Away</a>"));
    Choose("ss5");
    ASSERT_TRUE(WaitForPage(server.Uri("/links.html")));
    const auto clicked = std::chrono::steady_clock::now();
    Evaluate("document.getElementById('away').click()");
    ASSERT_TRUE(silent.WaitForRequest("/never"));
    const std::string reason = WaitForOwnPage(silent.Uri("/never"), 75s);
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - clicked).count();
    EXPECT_NE(reason.find("did not answer within 60 seconds"), std::string::npos) << "after " << seconds << " s: "
                                                                                  << CurrentUri();
    EXPECT_LE(seconds, 70);
    EXPECT_EQ(Heading(), "This page cannot be shown");
}

// ---- The load's progress -------------------------------------------------

GtkProgressBar* FindProgressBar(GtkWidget* widget) {
    if (GTK_IS_PROGRESS_BAR(widget)) return GTK_PROGRESS_BAR(widget);
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        if (GtkProgressBar* bar = FindProgressBar(child)) return bar;
    return nullptr;
}

// The colour the display server shows at a point of the web view (X11 only).
guint32 ColourOnScreen(GtkWindow* window, GtkWidget* view, double x, double y) {
    graphene_point_t at;
    const graphene_point_t point = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y));
    if (!gtk_widget_compute_point(view, GTK_WIDGET(window), &point, &at)) return 0;
    double dx = 0, dy = 0;
    gtk_native_get_surface_transform(GTK_NATIVE(window), &dx, &dy);
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    Display* display = XDisplayOf(surface);
    XImage* image = XGetImage(display, XidOf(surface), static_cast<int>(at.x + dx),
                              static_cast<int>(at.y + dy), 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0;
    const guint32 pixel = XGetPixel(image, 0, 0) & 0xffffff;
    XDestroyImage(image);
    return pixel;
}

// A product on a slow host: a thin bar over the top edge of the view while
// it loads, the page beneath not moved, and no bar once it has come.
TEST_F(ServerAnswerTest, ProgressBarShowsOnlyWhileAPageLoads) {
    server.On("/std_brief/", LoopbackServer::Answer{
        .Body = "<!DOCTYPE html><title>Slow</title><body style='margin:0;background:#fff'>", .Delay = 3s});
    GtkWidget* view = GTK_WIDGET(View());
    GtkProgressBar* bar = FindProgressBar(GTK_WIDGET(gtkWindow_));
    ASSERT_NE(bar, nullptr) << "no progress bar in the window";
    RunFor(300ms);
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(bar))) << "a bar while no load runs";
    graphene_rect_t before, during, barBounds;
    ASSERT_TRUE(gtk_widget_compute_bounds(view, GTK_WIDGET(gtkWindow_), &before));
    const bool x11 = GDK_IS_X11_DISPLAY(gtk_widget_get_display(view));
    const guint32 idleColour = x11 ? ColourOnScreen(gtkWindow_, view, 20, 1) : 0;

    Choose("av2");
    ASSERT_TRUE(server.WaitForRequest("/std_brief/"));
    ASSERT_TRUE(RunUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(bar)); }, 2s)) << "no bar during the load";
    EXPECT_GT(gtk_progress_bar_get_fraction(bar), 0.0);
    EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(bar), "osd"));
    RunFor(500ms);  // a frame or two on screen
    ASSERT_TRUE(gtk_widget_compute_bounds(view, GTK_WIDGET(gtkWindow_), &during));
    ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(bar), GTK_WIDGET(gtkWindow_), &barBounds));
    EXPECT_TRUE(graphene_rect_equal(&before, &during)) << "the view moved for the bar";
    EXPECT_FLOAT_EQ(barBounds.origin.y, during.origin.y) << "the bar is not at the view's top edge";
    EXPECT_FLOAT_EQ(barBounds.size.width, during.size.width);
    EXPECT_LE(barBounds.size.height, 8.0f) << "not a thin bar";
    if (x11) {
        const guint32 loadingColour = ColourOnScreen(gtkWindow_, view, 20, 1);
        EXPECT_NE(loadingColour, idleColour) << std::hex << "the screen shows no bar: " << loadingColour;
    }

    ASSERT_TRUE(WaitForPage(server.Uri("/std_brief/")));
    EXPECT_TRUE(RunUntil([&] { return !gtk_widget_get_visible(GTK_WIDGET(bar)); }, 2s)) << "the bar stays";
    if (x11) {
        RunFor(500ms);
        EXPECT_EQ(ColourOnScreen(gtkWindow_, view, 20, 1), 0xffffffu) << "the bar is still on screen";
    }
}

// ---- What a load that waits says ------------------------------------------

GtkLabel* FindLoadStatus(GtkWidget* widget) {
    if (GTK_IS_LABEL(widget) && gtk_widget_has_css_class(widget, "load-status")) return GTK_LABEL(widget);
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        if (GtkLabel* label = FindLoadStatus(child)) return label;
    return nullptr;
}

struct WaitCase {
    const char* Name;
    const char* Entry;
    const char* Path;
    LoopbackServer::Answer Answer;
    std::string Says;     // the product's caption, then its host
    bool ServerAnswers;   // else our page comes when the load is given up on
};

class LoadStatusTest : public ServerAnswerTest, public ::testing::WithParamInterface<WaitCase> {};

// A product whose server takes the request and does not answer: the window
// says within seconds what loads, from where, and that it waits, without
// taking the focus or a click; the line goes when the page or our page comes.
TEST_P(LoadStatusTest, SaysWhatLoadsUntilThePageOrOurPageComes) {
    const WaitCase& row = GetParam();
    GtkLabel* status = FindLoadStatus(GTK_WIDGET(gtkWindow_));
    ASSERT_NE(status, nullptr) << "no load status in the window";
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(status))) << "a status while nothing waits";
    server.On(row.Path, row.Answer);
    const bool imagePage = std::string_view(row.Entry).starts_with("Mnu");
    Choose(row.Entry);
    ASSERT_TRUE(server.WaitForRequest(row.Path));
    ASSERT_TRUE(RunUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(status)); }, 5s)) << "nothing said of the wait";
    const std::string text = gtk_label_get_text(status);
    EXPECT_TRUE(text.starts_with("Loading " + row.Says + " from 127.0.0.1\u2026 waiting ")) << text;
    EXPECT_TRUE(text.ends_with(" s")) << text;
    EXPECT_FALSE(gtk_widget_get_can_focus(GTK_WIDGET(status)));
    EXPECT_FALSE(gtk_widget_get_can_target(GTK_WIDGET(status)));
    EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(status)), GTK_ACCESSIBLE_ROLE_STATUS);
    EXPECT_FALSE(gtk_widget_has_focus(GTK_WIDGET(status)));
    // It counts on.
    const std::string first = text;
    EXPECT_TRUE(RunUntil([&] { return gtk_label_get_text(status) != first; }, 3s)) << first;

    if (!row.ServerAnswers) Tick(FailurePages::AnswerSeconds);
    const std::string shown = imagePage ? FileUri(appDirectory / "temp.htm") : server.Uri(row.Path);
    if (row.ServerAnswers)
        EXPECT_TRUE(WaitForPage(shown));
    else
        EXPECT_FALSE(WaitForOwnPage(shown).empty()) << "our page did not come";
    EXPECT_TRUE(RunUntil([&] { return !gtk_widget_get_visible(GTK_WIDGET(status)); }, 2s))
        << "the status stays: " << gtk_label_get_text(status);
    RunFor(1500ms);
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(status))) << gtk_label_get_text(status);
}

INSTANTIATE_TEST_SUITE_P(Cases, LoadStatusTest, ::testing::Values(
    WaitCase{"SilentServer", "av2", "/std_brief/", LoopbackServer::Silence(), "Briefing", false},
    WaitCase{"LateServer", "av2", "/std_brief/",
             LoopbackServer::Answer{.Body = "<title>Late</title>Here", .Delay = 5s}, "Briefing", true},
    WaitCase{"SilentPictureServer", "MnuFronts", "/data/640x480/2xus_sf.gif", LoopbackServer::Silence(), "Fronts",
             false}),
    [](const auto& instance) { return std::string(instance.param.Name); });

}  // namespace
}  // namespace nimbrel::testing
