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
    appDirectory = scratch.Path() / "program";
    settingsFile = scratch.Path() / "config" / "nimbrel" / "endpoints.ini";
    stateFile = scratch.Path() / "state" / "nimbrel" / "state.ini";
    std::filesystem::create_directories(appDirectory);
    CopyLocalPages(appDirectory);
    WriteSettingsFor(server, settingsFile, extraSettings);

    window_ = MainWindow::Start(GtkEnvironment::Application(), {appDirectory, settingsFile, stateFile});
    gtkWindow_ = window_->Window();
    g_object_add_weak_pointer(G_OBJECT(gtkWindow_), reinterpret_cast<gpointer*>(&gtkWindow_));
    ASSERT_TRUE(server.WaitForRequest("/")) << "the start page was never asked for";
    ASSERT_TRUE(WaitForPage(WebAddress("/")));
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
    const char* uri = webkit_web_view_get_uri(window_->Browser());
    return uri ? uri : "";
}

bool WindowTest::WaitForPage(const std::string& uri) {
    return RunUntil([&] { return CurrentUri() == uri && !webkit_web_view_is_loading(window_->Browser()); });
}

}  // namespace nimbrel::testing

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new nimbrel::testing::GtkEnvironment);
    return RUN_ALL_TESTS();
}
