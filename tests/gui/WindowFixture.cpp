#include "WindowFixture.h"

#include "Toolkit.h"

namespace nimbrel::testing {
namespace {
GtkApplication* TheApplication = nullptr;
}

void GtkEnvironment::SetUp() {
    PrepareToolkit();  // as the program does
    gtk_init();
    TheApplication = gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE);
    g_autoptr(GError) error = nullptr;
    ASSERT_TRUE(g_application_register(G_APPLICATION(TheApplication), nullptr, &error));
    g_application_hold(G_APPLICATION(TheApplication));
}

GtkApplication* GtkEnvironment::Application() { return TheApplication; }

void WindowTest::StartWindow(const std::string& extraSettings) {
    OpenWindow(extraSettings);
    ASSERT_TRUE(server.WaitForRequest("/")) << "the start page was never asked for";
    ASSERT_TRUE(WaitForPage(WebAddress("/")));
}

void WindowTest::OpenWindow(const std::string& extraSettings) {
    appDirectory = scratch.Path() / "program";
    settingsFile = scratch.Path() / "config" / "nimbrel" / "endpoints.ini";
    stateFile = scratch.Path() / "state" / "nimbrel" / "state.ini";
    std::filesystem::create_directories(appDirectory);
    CopyLocalPages(appDirectory);
    WriteSettingsFor(server, settingsFile, extraSettings);

    StartOptions options{appDirectory, settingsFile, productSettingsFile, lastViewsDirectory, stateFile};
    if (!updateDirectory.empty()) {
        options.UpdateEndpointsFile = updateDirectory / "endpoints.ini";
        options.UpdateProductsFile = updateDirectory / "products.ini";
    }
    window_ = MainWindow::Start(GtkEnvironment::Application(), options);
    gtkWindow_ = window_->Window();
    g_object_add_weak_pointer(G_OBJECT(gtkWindow_), reinterpret_cast<gpointer*>(&gtkWindow_));
}

void WindowTest::TearDown() {
    CloseMessages();
    CloseWindow();
}

void WindowTest::CloseWindow() {
    if (!gtkWindow_) return;
    gtk_window_close(gtkWindow_);
    EXPECT_TRUE(RunUntil([this] { return gtkWindow_ == nullptr; })) << "the window did not close";
    window_ = nullptr;
}

void WindowTest::Choose(const std::string& entry) {
    // The same action, with the same target, that a click on the menu item fires.
    g_action_group_activate_action(G_ACTION_GROUP(gtkWindow_), "choose", g_variant_new_string(entry.c_str()));
}

void WindowTest::Activate(const char* action) {
    g_action_group_activate_action(G_ACTION_GROUP(gtkWindow_), action, nullptr);
}

std::string WindowTest::CurrentUri() const {
    const char* uri = webkit_web_view_get_uri(View());
    return uri ? uri : "";
}

bool WindowTest::WaitForPage(const std::string& uri, std::chrono::milliseconds timeout) {
    return RunUntil([&] { return CurrentUri() == uri && !webkit_web_view_is_loading(View()); }, timeout);
}

void WindowTest::Tick(int seconds) {
    for (int i = 0; i < seconds; ++i) window_->Tick();
}

void WindowTest::TickToTheIdleRefresh() { Tick(IdleWatchdog::RefreshSeconds); }

int WindowTest::TickToARefreshAt(int seconds) {
    int loads = 0;
    const gulong handler = g_signal_connect(View(), "load-changed",
        G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer count) {
            if (event == WEBKIT_LOAD_STARTED) ++*static_cast<int*>(count);
        }), &loads);
    Tick(seconds - 1);
    RunFor(300ms);
    EXPECT_EQ(loads, 0) << "a load started before second " << seconds;
    Tick();
    EXPECT_TRUE(RunUntil([&] { return loads >= 1; })) << "no load started at second " << seconds;
    g_signal_handler_disconnect(View(), handler);
    return loads;
}

std::string WindowTest::Evaluate(const std::string& script) {
    struct Result {
        bool Done = false;
        bool Abandoned = false;  // the caller has stopped waiting; the answer frees it
        std::string Text;
    };
    auto* result = new Result;
    webkit_web_view_evaluate_javascript(
        View(), script.c_str(), -1, nullptr, nullptr, nullptr,
        +[](GObject* view, GAsyncResult* async, gpointer data) {
            auto* answer = static_cast<Result*>(data);
            g_autoptr(JSCValue) value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), async, nullptr);
            if (answer->Abandoned) {
                delete answer;
                return;
            }
            if (value && !jsc_value_is_null(value) && !jsc_value_is_undefined(value)) {
                g_autofree char* text = jsc_value_to_string(value);
                answer->Text = text;
            }
            answer->Done = true;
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

void WindowTest::Click(int button) {
    const auto ids = x11::WindowsNamed(gtk_window_get_title(gtkWindow_));
    ASSERT_EQ(ids.size(), 1u) << "the window is not on the display";
    graphene_point_t middle;
    const graphene_point_t centre =
        GRAPHENE_POINT_INIT(gtk_widget_get_width(GTK_WIDGET(View())) / 2.0f, gtk_widget_get_height(GTK_WIDGET(View())) / 2.0f);
    ASSERT_TRUE(gtk_widget_compute_point(GTK_WIDGET(View()), GTK_WIDGET(gtkWindow_), &centre, &middle));
    double dx = 0, dy = 0;
    gtk_native_get_surface_transform(GTK_NATIVE(gtkWindow_), &dx, &dy);
    // From the corner: a pointer that is already there would never "arrive".
    CommandOutput({"xdotool", "mousemove", "0", "0", "mousemove", "--window", std::to_string(ids.front()), "--sync",
                   std::to_string(static_cast<int>(middle.x + dx)), std::to_string(static_cast<int>(middle.y + dy)),
                   "click", std::to_string(button)});
}

}  // namespace nimbrel::testing

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new nimbrel::testing::GtkEnvironment);
    return RUN_ALL_TESTS();
}
