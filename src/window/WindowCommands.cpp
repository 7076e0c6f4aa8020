#include "WindowCommands.h"

#include <gtk/gtkunixprint.h>

#include <array>
#include <string>
#include <vector>

#include "FindBar.h"
#include "WebViewAdapter.h"
#include "WindowState.h"
#include "WindowZoom.h"

namespace nimbrel {

// What the window's commands act on; freed with the window.
struct CommandTarget {
    GtkWindow* Window;
    WebViewAdapter& Browser;
    IdleWatchdog& Watchdog;
    Notifier& Messages;
    WindowZoom& Zoom;
    FindBar& Find;
    GtkWidget* PrintDialog = nullptr;      // the one open, if any
    GtkPrintSettings* PrintSettings = nullptr;  // as last chosen in this run
    GtkPageSetup* PageSetup = nullptr;

    ~CommandTarget() {
        if (PrintDialog) {
            g_object_remove_weak_pointer(G_OBJECT(PrintDialog), reinterpret_cast<gpointer*>(&PrintDialog));
            gtk_window_destroy(GTK_WINDOW(PrintDialog));
        }
        if (PrintSettings) g_object_unref(PrintSettings);
        if (PageSetup) g_object_unref(PageSetup);
    }
};

namespace {

void SetAccelerators(GtkApplication* application, std::string_view action,
                     const std::array<std::string_view, 3>& keys) {
    std::vector<std::string> names;
    for (std::string_view key : keys)
        if (!key.empty()) names.emplace_back(key);
    std::vector<const char*> list;
    for (const std::string& name : names) list.push_back(name.c_str());
    list.push_back(nullptr);
    gtk_application_set_accels_for_action(application, ("win." + std::string(action)).c_str(), list.data());
}

CommandTarget& Target(gpointer target) { return *static_cast<CommandTarget*>(target); }

// GTK's print dialog over the window, for a print operation of the
// engine's. The engine's own webkit_print_operation_run_dialog destroys its
// dialog a second time when it is closed by Escape or by the window manager,
// and the program would crash; this one prints through the engine all the
// same, and the timer runs on meanwhile. Not modal: the menus, the keys and
// the close button stay free while it is open. One dialog at a time: gives
// the new one, or nothing when one was open already.
GtkWindow* ShowPrintDialog(CommandTarget& target, WebKitPrintOperation* operation) {
    if (target.PrintDialog) {
        gtk_window_present(GTK_WINDOW(target.PrintDialog));
        return nullptr;
    }
    GtkWidget* dialog = gtk_print_unix_dialog_new(nullptr, target.Window);
    auto* print = GTK_PRINT_UNIX_DIALOG(dialog);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    gtk_print_unix_dialog_set_embed_page_setup(print, TRUE);
    gtk_print_unix_dialog_set_manual_capabilities(
        print, GtkPrintCapabilities(GTK_PRINT_CAPABILITY_NUMBER_UP | GTK_PRINT_CAPABILITY_NUMBER_UP_LAYOUT |
                                    GTK_PRINT_CAPABILITY_PAGE_SET | GTK_PRINT_CAPABILITY_REVERSE |
                                    GTK_PRINT_CAPABILITY_COPIES | GTK_PRINT_CAPABILITY_COLLATE |
                                    GTK_PRINT_CAPABILITY_SCALE));
    if (target.PrintSettings) gtk_print_unix_dialog_set_settings(print, target.PrintSettings);
    if (target.PageSetup) gtk_print_unix_dialog_set_page_setup(print, target.PageSetup);
    g_object_set_data_full(G_OBJECT(dialog), "nimbrel-print", g_object_ref(operation), g_object_unref);
    target.PrintDialog = dialog;
    g_object_add_weak_pointer(G_OBJECT(dialog), reinterpret_cast<gpointer*>(&target.PrintDialog));
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* answered, int response, gpointer data) {
        auto& commands = *static_cast<CommandTarget*>(data);
        if (response == GTK_RESPONSE_OK) {
            auto* chosen = GTK_PRINT_UNIX_DIALOG(answered);
            if (commands.PrintSettings) g_object_unref(commands.PrintSettings);
            if (commands.PageSetup) g_object_unref(commands.PageSetup);
            commands.PrintSettings = gtk_print_unix_dialog_get_settings(chosen);  // a new object
            commands.PageSetup = GTK_PAGE_SETUP(g_object_ref(gtk_print_unix_dialog_get_page_setup(chosen)));
            auto* printing = WEBKIT_PRINT_OPERATION(g_object_get_data(G_OBJECT(answered), "nimbrel-print"));
            webkit_print_operation_set_print_settings(printing, commands.PrintSettings);
            webkit_print_operation_set_page_setup(printing, commands.PageSetup);
            // The operation lives until the engine has finished with it.
            g_signal_connect(g_object_ref(printing), "finished", G_CALLBACK(g_object_unref), nullptr);
            webkit_print_operation_print(printing);
        }
        gtk_window_destroy(GTK_WINDOW(answered));
        // The keyboard goes back to the page, not to what had it in the window before.
        gtk_widget_grab_focus(commands.Browser.Widget());
    }), &target);
    gtk_window_present(GTK_WINDOW(dialog));
    return GTK_WINDOW(dialog);
}

// Escape stops a load only while one runs, and only once nothing else took
// it: an accelerator would come before the open menu or the page it belongs
// to. Stop itself stays offered, so that the Browser menu's items keep their
// places for the keyboard.
gboolean OnEscape(GtkEventControllerKey*, guint keyval, guint, GdkModifierType state, gpointer data) {
    constexpr auto Modifiers = GdkModifierType(GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SUPER_MASK);
    CommandTarget& target = Target(data);
    if (keyval != GDK_KEY_Escape || (state & Modifiers) || !webkit_web_view_is_loading(target.Browser.View()))
        return FALSE;
    g_action_group_activate_action(G_ACTION_GROUP(target.Window), "stop", nullptr);
    return TRUE;
}

// Buttons 8 and 9, the side buttons of most mice, are back and forward.
// Caught before the page sees them, as the engine gives them no meaning.
void OnMouseButton(GtkGestureClick* gesture, int, double, double, gpointer window) {
    const char* action = nullptr;
    switch (gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(gesture))) {
    case 8: action = "back"; break;
    case 9: action = "forward"; break;
    default: return;
    }
    gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
    g_action_group_activate_action(G_ACTION_GROUP(window), action, nullptr);
}

// A command of the Browser menu, as its item does it.
template <BrowserCommand Item>
void Browse(CommandTarget& target) {
    RunBrowserCommand(Item, target.Browser, target.Watchdog, target.Messages);
}

// As the close button does: the window goes, and with it the image page.
void Quit(CommandTarget& target) { gtk_window_close(target.Window); }
void Fullscreen(CommandTarget& target) { WindowState::Of(target.Window).ToggleFullscreen(); }
void ZoomIn(CommandTarget& target) { target.Zoom.Step(+1); }
void ZoomOut(CommandTarget& target) { target.Zoom.Step(-1); }
void ZoomReset(CommandTarget& target) { target.Zoom.Reset(); }
void Print(CommandTarget& target) {
    g_autoptr(WebKitPrintOperation) operation = webkit_print_operation_new(target.Browser.View());
    ShowPrintDialog(target, operation);
}
void Find(CommandTarget& target) { target.Find.Open(); }
void FindNext(CommandTarget& target) { target.Find.Next(); }
void FindPrevious(CommandTarget& target) { target.Find.Previous(); }

using enum BrowserCommand;

// Escape stops a load too, though not as an accelerator (OnEscape), and the
// menu shows it beside Stop. Plus is shifted on most layouts, so Ctrl with
// the key under it zooms in too.
constexpr WindowCommand Commands[] = {
    {"go",            Go,           {"<Alt>Home", "XF86HomePage"},                       {}, Browse<Go>},
    {"reload",        ReLoad,       {"F5", "<Control>r", "XF86Reload"},                  {}, Browse<ReLoad>},
    {"back",          Back,         {"<Alt>Left", "XF86Back"},                           {}, Browse<Back>},
    {"forward",       Forward,      {"<Alt>Right", "XF86Forward"},                       {}, Browse<Forward>},
    {"stop",          Stop,         {"XF86Stop"},                                 "Escape", Browse<Stop>},
    {"search",        Search,       {"<Control>k", "XF86Search"},                        {}, Browse<Search>},
    {"about",         About,        {},                                                  {}, Browse<About>},
    {"quit",          std::nullopt, {"<Control>q"},                                      {}, Quit},
    {"fullscreen",    std::nullopt, {"F11"},                                             {}, Fullscreen},
    {"zoom-in",       std::nullopt, {"<Control>plus", "<Control>equal", "<Control>KP_Add"}, {}, ZoomIn},
    {"zoom-out",      std::nullopt, {"<Control>minus", "<Control>KP_Subtract"},          {}, ZoomOut},
    {"zoom-reset",    std::nullopt, {"<Control>0"},                                      {}, ZoomReset},
    {"print",         std::nullopt, {"<Control>p"},                                      {}, Print},
    {"find",          std::nullopt, {"<Control>f"},                                      {}, Find},
    {"find-next",     std::nullopt, {"F3", "<Control>g"},                                {}, FindNext},
    {"find-previous", std::nullopt, {"<Shift>F3", "<Control><Shift>g"},                  {}, FindPrevious},
};

// Every command's action runs its row.
void OnCommand(GSimpleAction* action, GVariant*, gpointer target) {
    const std::string_view name = g_action_get_name(G_ACTION(action));
    for (const WindowCommand& command : Commands)
        if (command.Action == name) command.Run(Target(target));
}

}  // namespace

std::span<const WindowCommand> WindowCommandTable() { return Commands; }

const WindowCommand& CommandFor(BrowserCommand item) {
    for (const WindowCommand& command : Commands)
        if (command.Item == item) return command;
    g_error("the Browser menu's item %d has no command", static_cast<int>(item));
}

void WindowCommands::Attach(GtkApplication* application, GtkWindow* window, WebViewAdapter& browser,
                            IdleWatchdog& watchdog, Notifier& messages, WindowZoom& zoom, FindBar& find) {
    auto* target = new CommandTarget{window, browser, watchdog, messages, zoom, find};
    g_object_set_data_full(G_OBJECT(window), "nimbrel-commands", target,
                           [](gpointer data) { delete static_cast<CommandTarget*>(data); });
    for (const WindowCommand& command : Commands) {
        g_autoptr(GSimpleAction) action = g_simple_action_new(std::string(command.Action).c_str(), nullptr);
        g_signal_connect(action, "activate", G_CALLBACK(OnCommand), target);
        g_action_map_add_action(G_ACTION_MAP(window), G_ACTION(action));
        SetAccelerators(application, command.Action, command.Keys);
    }

    // A page's own window.print() gets the same dialog, when the page may have it.
    browser.WhenPagePrints([target](WebKitPrintOperation* operation) { return ShowPrintDialog(*target, operation); });
    WebKitWebView* view = browser.View();

    GtkEventController* escape = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(escape, GTK_PHASE_BUBBLE);
    g_signal_connect(escape, "key-pressed", G_CALLBACK(OnEscape), target);
    gtk_widget_add_controller(GTK_WIDGET(window), escape);

    GtkGesture* buttons = gtk_gesture_click_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(buttons), 0);
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(buttons), GTK_PHASE_CAPTURE);
    g_signal_connect_object(buttons, "pressed", G_CALLBACK(OnMouseButton), window, GConnectFlags(0));
    gtk_widget_add_controller(GTK_WIDGET(view), GTK_EVENT_CONTROLLER(buttons));
}

}  // namespace nimbrel
