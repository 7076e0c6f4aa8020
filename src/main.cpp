// Nimbrel: one window, a menu bar of public weather, earth-science and space
// products, and a web view that shows the one chosen. Start reading here,
// then MainWindow.cpp; the products themselves are in src/catalogue/menus.

#include <gtk/gtk.h>

#include <glib-unix.h>

#include <csignal>
#include <vector>

#include "CommandLine.h"
#include "MainWindow.h"
#include "Files.h"
#include "SingleInstanceLock.h"
#include "StateFile.h"
#include "Toolkit.h"
#include "WebProcessLeftovers.h"

namespace {

gboolean CloseOnSignal(gpointer application) {
    // A logout or kill closes the window as the close button does; one not
    // shown yet, behind a box of the start, cannot be closed and is
    // destroyed. Either takes it out of the application's list, so the list
    // is copied.
    std::vector<GtkWindow*> windows;
    for (GList* window = gtk_application_get_windows(GTK_APPLICATION(application)); window; window = window->next)
        windows.push_back(GTK_WINDOW(g_object_ref(window->data)));
    for (GtkWindow* window : windows) {
        if (gtk_widget_get_realized(GTK_WIDGET(window))) gtk_window_close(window);
        else gtk_window_destroy(window);
        g_object_unref(window);
    }
    return G_SOURCE_CONTINUE;
}

void OnActivate(GtkApplication* application, gpointer options) {
    if (gtk_application_get_windows(application)) return;
    nimbrel::MainWindow::Start(application, *static_cast<const nimbrel::StartOptions*>(options));
}

}  // namespace

int main(int argc, char** argv) {
    if (const auto answered = nimbrel::AnswerCommandLine(argc, argv)) return *answered;
    const nimbrel::SingleInstanceLock lock(nimbrel::SingleInstanceLock::DefaultPath());
    if (lock.HeldByAnotherCopy()) return 0;
    nimbrel::PrepareToolkit();

    nimbrel::StartOptions options{
        nimbrel::ApplicationDirectory(),
        std::filesystem::path(g_get_user_config_dir()) / "nimbrel" / "endpoints.ini",
        nimbrel::StateFile::DefaultPath(),
    };

    g_set_prgname("org.nimbrel.Nimbrel");  // the desktop matches the window to its entry by it
    g_autoptr(GtkApplication) application = gtk_application_new("org.nimbrel.Nimbrel", G_APPLICATION_NON_UNIQUE);
    g_signal_connect(application, "activate", G_CALLBACK(OnActivate), &options);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(signal, CloseOnSignal, application);

    // The program takes no command line.
    char* arguments[] = {argv[0], nullptr};
    const int status = g_application_run(G_APPLICATION(application), 1, arguments);
    nimbrel::leftovers::RemoveAll();
    return status;
}
