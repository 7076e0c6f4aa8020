// Nimbrel: one window, a menu bar of public weather, earth-science and space
// products, and a web view that shows the one chosen. Start reading here,
// then MainWindow.cpp; the products themselves are in src/core/catalogue/menus.

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "CommandLine.h"
#include "DialogNotifier.h"
#include "EarlierCopy.h"
#include "EngineSignal.h"
#include "Files.h"
#include "MainWindow.h"
#include "SessionBus.h"
#include "Signals.h"
#include "SingleInstanceLock.h"
#include "StateFile.h"
#include "Texts.h"
#include "Toolkit.h"
#include "WebProcessLeftovers.h"

namespace {

// A logout or kill closes the window as the close button does; one not
// shown yet, behind a box of the start, cannot be closed and is destroyed.
// Either takes it out of the application's list, so the list is copied.
// Without a window (a box of its own on screen) the application just ends.
void CloseOnSignal(void* application) {
    std::vector<GtkWindow*> windows;
    for (GList* window = gtk_application_get_windows(GTK_APPLICATION(application)); window; window = window->next)
        windows.push_back(GTK_WINDOW(g_object_ref(window->data)));
    if (windows.empty()) g_application_quit(G_APPLICATION(application));
    for (GtkWindow* window : windows) {
        if (gtk_widget_get_realized(GTK_WIDGET(window))) gtk_window_close(window);
        else gtk_window_destroy(window);
        g_object_unref(window);
    }
}

void OnActivate(GtkApplication* application, gpointer options) {
    if (gtk_application_get_windows(application)) return;
    nimbrel::MainWindow::Start(application, *static_cast<const nimbrel::StartOptions*>(options));
}

// No lock, no window: only the box that says why, and the end after its OK.
struct NoLockBox {
    std::string Text;
    nimbrel::DialogNotifier Box;
};

void OnActivateWithoutLock(GtkApplication* application, gpointer box) {
    auto* noLock = static_cast<NoLockBox*>(box);
    g_application_hold(G_APPLICATION(application));
    noLock->Box.ShowMessage(noLock->Text);
    noLock->Box.AfterMessages([application] { g_application_release(G_APPLICATION(application)); });
}

// Holding the lock, this copy is the user's only one: what a recorded copy
// that died left behind is cleaned up, and this one is recorded instead.
void TakeOverFromAnEarlierCopy(const std::filesystem::path& record, const std::filesystem::path& appDirectory) {
    if (const auto ended = nimbrel::earlier::EndedCopy(record)) {
        int error = 0;
        const auto pages = nimbrel::ImagePageLocator(appDirectory)(error);
        nimbrel::earlier::CleanUpAfter(*ended, error ? "" : pages / nimbrel::texts::ImagePageFile);
    }
    nimbrel::earlier::Record(record);
}

// The display is open once GTK's own start has run: only then is this copy
// recorded, so that a start that cannot open one leaves no record behind.
struct Takeover {
    std::filesystem::path Record;
    std::filesystem::path AppDirectory;
};

void OnStartup(GApplication*, gpointer data) {
    const auto* takeover = static_cast<const Takeover*>(data);
    TakeOverFromAnEarlierCopy(takeover->Record, takeover->AppDirectory);
}

}  // namespace

int main(int argc, char** argv) {
    if (const auto answered = nimbrel::AnswerCommandLine(argc, argv)) return *answered;
    nimbrel::signals::KeepCoreDumpSignals();                     // before the engine starts
    const int engineSignal = nimbrel::MoveEngineSignalOffUsr1();  // before the engine starts
    nimbrel::ForgetSessionBusThatIsGone();

    const nimbrel::UserDirectories user = nimbrel::UserDirectories::FromEnvironment();
    const nimbrel::SingleInstanceLock lock(user);
    if (lock.HeldByAnotherCopy()) return 0;
    nimbrel::PrepareToolkit();

    g_set_prgname(nimbrel::texts::ApplicationId);  // the desktop matches the window to its entry by it
    g_autoptr(GtkApplication) application =
        gtk_application_new(nimbrel::texts::ApplicationId, G_APPLICATION_NON_UNIQUE);
    nimbrel::signals::CloseOn(CloseOnSignal, application, engineSignal);
    // The program takes no command line.
    char* arguments[] = {argv[0], nullptr};

    if (!lock.Held()) {
        NoLockBox box{lock.Problem(), {}};
        g_signal_connect(application, "activate", G_CALLBACK(OnActivateWithoutLock), &box);
        g_application_run(G_APPLICATION(application), 1, arguments);
        return 1;
    }

    const nimbrel::SettingsFiles settings = nimbrel::SettingsFiles::OfUser();
    nimbrel::StartOptions options{
        nimbrel::ApplicationDirectory(),
        settings.Endpoints,
        settings.Products,
        std::filesystem::path(g_get_user_cache_dir()) / "nimbrel" / "last",
        nimbrel::StateFile::DefaultPath(),
        settings.UpdateEndpoints,
        settings.UpdateProducts,
    };
    Takeover takeover{nimbrel::earlier::RecordIn(lock.File().parent_path()), options.AppDirectory};
    g_signal_connect(application, "startup", G_CALLBACK(OnStartup), &takeover);
    g_signal_connect(application, "activate", G_CALLBACK(OnActivate), &options);
    const int status = g_application_run(G_APPLICATION(application), 1, arguments);
    nimbrel::leftovers::RemoveAll();
    nimbrel::earlier::Forget(takeover.Record);
    return status;
}
