#include "WindowCommands.h"

#include <gtk/gtkunixprint.h>

#include <array>
#include <string>
#include <vector>

#include "FindBar.h"
#include "WindowState.h"
#include "WindowZoom.h"

namespace nimbrel {
namespace {

// What the window's own commands act on; freed with the window.
struct KeyTarget {
    GtkWindow* Window;
    WebKitWebView* View;
    WindowZoom& Zoom;
    FindBar& Find;
    GtkWidget* PrintDialog = nullptr;      // the one open, if any
    GtkPrintSettings* PrintSettings = nullptr;  // as last chosen in this run
    GtkPageSetup* PageSetup = nullptr;

    ~KeyTarget() {
        if (PrintDialog) {
            g_object_remove_weak_pointer(G_OBJECT(PrintDialog), reinterpret_cast<gpointer*>(&PrintDialog));
            gtk_window_destroy(GTK_WINDOW(PrintDialog));
        }
        if (PrintSettings) g_object_unref(PrintSettings);
        if (PageSetup) g_object_unref(PageSetup);
    }
};

void OnQuit(GSimpleAction*, GVariant*, gpointer target);
void OnFullscreen(GSimpleAction*, GVariant*, gpointer target);
void OnZoomIn(GSimpleAction*, GVariant*, gpointer target);
void OnZoomOut(GSimpleAction*, GVariant*, gpointer target);
void OnZoomReset(GSimpleAction*, GVariant*, gpointer target);
void OnPrint(GSimpleAction*, GVariant*, gpointer target);
void OnFind(GSimpleAction*, GVariant*, gpointer target);
void OnFindNext(GSimpleAction*, GVariant*, gpointer target);
void OnFindPrevious(GSimpleAction*, GVariant*, gpointer target);

const GActionEntry CommandEntries[] = {
    {"quit",       OnQuit,       nullptr, nullptr, nullptr, {}},
    {"fullscreen", OnFullscreen, nullptr, nullptr, nullptr, {}},
    {"zoom-in",    OnZoomIn,     nullptr, nullptr, nullptr, {}},
    {"zoom-out",   OnZoomOut,    nullptr, nullptr, nullptr, {}},
    {"zoom-reset", OnZoomReset,  nullptr, nullptr, nullptr, {}},
    {"print",      OnPrint,      nullptr, nullptr, nullptr, {}},
    {"find",          OnFind,         nullptr, nullptr, nullptr, {}},
    {"find-next",     OnFindNext,     nullptr, nullptr, nullptr, {}},
    {"find-previous", OnFindPrevious, nullptr, nullptr, nullptr, {}},
};

struct WindowKeys {
    const char* Action;
    std::array<std::string_view, 3> Keys;
};

// Every accelerator of the window: the Browser menu's (the keys every
// browser has, and the browser keys of multimedia keyboards; the menu shows
// each item's first beside its caption) and the window's own commands.
// Escape stops a load too, though not as an accelerator (OnEscape). Plus
// is shifted on most layouts, so Ctrl with the key under it zooms in too.
const WindowKeys WindowCommandKeys[] = {
    {"win.go",         {"<Alt>Home", "XF86HomePage"}},
    {"win.reload",     {"F5", "<Control>r", "XF86Reload"}},
    {"win.back",       {"<Alt>Left", "XF86Back"}},
    {"win.forward",    {"<Alt>Right", "XF86Forward"}},
    {"win.stop",       {"XF86Stop"}},
    {"win.search",     {"<Control>k", "XF86Search"}},
    {"win.quit",       {"<Control>q"}},
    {"win.fullscreen", {"F11"}},
    {"win.zoom-in",    {"<Control>plus", "<Control>equal", "<Control>KP_Add"}},
    {"win.zoom-out",   {"<Control>minus", "<Control>KP_Subtract"}},
    {"win.zoom-reset", {"<Control>0"}},
    {"win.print",      {"<Control>p"}},
    {"win.find",          {"<Control>f"}},
    {"win.find-next",     {"F3", "<Control>g"}},
    {"win.find-previous", {"<Shift>F3", "<Control><Shift>g"}},
};

void SetAccelerators(GtkApplication* application, const std::string& action,
                     const std::array<std::string_view, 3>& keys) {
    std::vector<std::string> names;
    for (std::string_view key : keys)
        if (!key.empty()) names.emplace_back(key);
    std::vector<const char*> list;
    for (const std::string& name : names) list.push_back(name.c_str());
    list.push_back(nullptr);
    gtk_application_set_accels_for_action(application, action.c_str(), list.data());
}

KeyTarget& Target(gpointer target) { return *static_cast<KeyTarget*>(target); }

// As the close button does: the window goes, and with it the image page.
void OnQuit(GSimpleAction*, GVariant*, gpointer target) { gtk_window_close(Target(target).Window); }

void OnFullscreen(GSimpleAction*, GVariant*, gpointer target) { WindowState::Of(Target(target).Window).ToggleFullscreen(); }

void OnZoomIn(GSimpleAction*, GVariant*, gpointer target) { Target(target).Zoom.Step(+1); }
void OnZoomOut(GSimpleAction*, GVariant*, gpointer target) { Target(target).Zoom.Step(-1); }
void OnZoomReset(GSimpleAction*, GVariant*, gpointer target) { Target(target).Zoom.Reset(); }

void OnFind(GSimpleAction*, GVariant*, gpointer target) { Target(target).Find.Open(); }
void OnFindNext(GSimpleAction*, GVariant*, gpointer target) { Target(target).Find.Next(); }
void OnFindPrevious(GSimpleAction*, GVariant*, gpointer target) { Target(target).Find.Previous(); }

// GTK's print dialog, modal over the window, for a print operation of the
// engine's. The engine's own webkit_print_operation_run_dialog destroys its
// dialog a second time when it is closed by Escape or by the window manager,
// and the program would crash; this one prints through the engine all the
// same, and the timer runs on meanwhile. One dialog at a time, also when a
// page asks again and again.
void ShowPrintDialog(KeyTarget& target, WebKitPrintOperation* operation) {
    if (target.PrintDialog) {
        gtk_window_present(GTK_WINDOW(target.PrintDialog));
        return;
    }
    GtkWidget* dialog = gtk_print_unix_dialog_new(nullptr, target.Window);
    auto* print = GTK_PRINT_UNIX_DIALOG(dialog);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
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
        auto& keys = *static_cast<KeyTarget*>(data);
        if (response == GTK_RESPONSE_OK) {
            auto* chosen = GTK_PRINT_UNIX_DIALOG(answered);
            if (keys.PrintSettings) g_object_unref(keys.PrintSettings);
            if (keys.PageSetup) g_object_unref(keys.PageSetup);
            keys.PrintSettings = gtk_print_unix_dialog_get_settings(chosen);  // a new object
            keys.PageSetup = GTK_PAGE_SETUP(g_object_ref(gtk_print_unix_dialog_get_page_setup(chosen)));
            auto* printing = WEBKIT_PRINT_OPERATION(g_object_get_data(G_OBJECT(answered), "nimbrel-print"));
            webkit_print_operation_set_print_settings(printing, keys.PrintSettings);
            webkit_print_operation_set_page_setup(printing, keys.PageSetup);
            // The operation lives until the engine has finished with it.
            g_signal_connect(g_object_ref(printing), "finished", G_CALLBACK(g_object_unref), nullptr);
            webkit_print_operation_print(printing);
        }
        gtk_window_destroy(GTK_WINDOW(answered));
    }), &target);
    gtk_window_present(GTK_WINDOW(dialog));
}

void OnPrint(GSimpleAction*, GVariant*, gpointer target) {
    g_autoptr(WebKitPrintOperation) operation = webkit_print_operation_new(Target(target).View);
    ShowPrintDialog(Target(target), operation);
}

// A page's own window.print() gets the same dialog.
gboolean OnPagePrint(WebKitWebView*, WebKitPrintOperation* operation, gpointer target) {
    ShowPrintDialog(Target(target), operation);
    return TRUE;
}

// Escape stops a load only while one runs, and only once nothing else took
// it: an accelerator would come before the open menu or the page it belongs
// to. Stop itself stays offered, so that the Browser menu's items keep their
// places for the keyboard.
gboolean OnEscape(GtkEventControllerKey*, guint keyval, guint, GdkModifierType state, gpointer data) {
    constexpr auto Modifiers = GdkModifierType(GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SUPER_MASK);
    KeyTarget& target = Target(data);
    if (keyval != GDK_KEY_Escape || (state & Modifiers) || !webkit_web_view_is_loading(target.View)) return FALSE;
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

}  // namespace

void WindowCommands::Attach(GtkApplication* application, GtkWindow* window, WebKitWebView* view, WindowZoom& zoom,
                            FindBar& find) {
    auto* target = new KeyTarget{window, view, zoom, find};
    g_object_set_data_full(G_OBJECT(window), "nimbrel-keys", target,
                           [](gpointer data) { delete static_cast<KeyTarget*>(data); });
    g_action_map_add_action_entries(G_ACTION_MAP(window), CommandEntries, G_N_ELEMENTS(CommandEntries), target);

    for (const WindowKeys& command : WindowCommandKeys) SetAccelerators(application, command.Action, command.Keys);

    g_signal_connect(view, "print", G_CALLBACK(OnPagePrint), target);

    GtkEventController* escape = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(escape, GTK_PHASE_BUBBLE);
    g_signal_connect(escape, "key-pressed", G_CALLBACK(OnEscape), target);
    gtk_widget_add_controller(GTK_WIDGET(window), escape);

    GtkGesture* buttons = gtk_gesture_click_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(buttons), 0);
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(buttons), GTK_PHASE_CAPTURE);
    g_signal_connect(buttons, "pressed", G_CALLBACK(OnMouseButton), window);
    gtk_widget_add_controller(GTK_WIDGET(view), GTK_EVENT_CONTROLLER(buttons));
}

}  // namespace nimbrel
