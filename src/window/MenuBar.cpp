#include "MenuBar.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <vector>

#include "BrowserMenu.h"
#include "Catalogue.h"
#include "Texts.h"
#include "WindowCommands.h"

namespace nimbrel {
namespace {

// GMenu labels read "_" as a mnemonic marker; captions carry none.
std::string MenuLabel(std::string_view caption) {
    std::string label;
    for (char c : caption) {
        if (c == '_') label += '_';
        label += c;
    }
    return label;
}

// Depth first from rows[index], the children of the submenu standing just before.
std::size_t AppendRows(GMenu* menu, std::span<const CatalogueEntry> rows, std::size_t index, int level) {
    while (index < rows.size() && rows[index].Level == level) {
        const CatalogueEntry& row = rows[index++];
        if (row.IsSubmenu()) {
            g_autoptr(GMenu) submenu = g_menu_new();
            index = AppendRows(submenu, rows, index, level + 1);
            if (!row.Hidden) g_menu_append_submenu(menu, MenuLabel(row.Caption).c_str(), G_MENU_MODEL(submenu));
        } else if (!row.Hidden) {
            g_autoptr(GMenuItem) item = g_menu_item_new(MenuLabel(row.Caption).c_str(), nullptr);
            g_menu_item_set_action_and_target_value(item, "win.choose",
                                                    g_variant_new_string(std::string(row.Name).c_str()));
            g_menu_append_item(menu, item);
        }
    }
    return index;
}

// The sixteen menus' model, in bar order.
GMenu* NewBarModel() {
    GMenu* bar = g_menu_new();
    for (const TopMenu& top : ProductMenus()) {
        g_autoptr(GMenu) menu = g_menu_new();
        AppendRows(menu, top.Rows, 0, 1);
        g_menu_append_submenu(bar, MenuLabel(top.Caption).c_str(), G_MENU_MODEL(menu));
    }
    g_autoptr(GMenu) browserMenu = g_menu_new();
    for (const BrowserItem& item : BrowserMenu()) {
        const WindowCommand& command = CommandFor(item.Command);
        g_autoptr(GMenuItem) entry =
            g_menu_item_new(MenuLabel(item.Caption).c_str(), ("win." + std::string(command.Action)).c_str());
        if (!command.MenuKey.empty())
            g_menu_item_set_attribute(entry, "accel", "s", std::string(command.MenuKey).c_str());
        g_menu_append_item(browserMenu, entry);
    }
    g_menu_append_submenu(bar, MenuLabel(BrowserMenuCaption).c_str(), G_MENU_MODEL(browserMenu));
    return bar;
}

}  // namespace

// The bar widget: sixteen one-menu GtkPopoverMenuBars laid out like words
// in a paragraph, as many to a row as the width holds.
struct NimbrelMenuBar {
    GtkWidget parent;
    GMenu* model;
    std::array<GtkWidget*, MenuBarMenuCount> menus;
    // What each menu's popover shows: empty until it is about to open first.
    std::array<GMenu*, MenuBarMenuCount> shown;
    std::array<bool, MenuBarMenuCount> filled;
    GtkEventController* f10;  // on the window, while the bar is in one
    gulong focusWatch;        // on the window, while the bar is in one
    GWeakRef keyboardBefore;  // what last held the window's keyboard outside the bar
    int rows;
    bool pointerResting;  // the keys opened a menu, and the pointer has not moved since
};
struct NimbrelMenuBarClass {
    GtkWidgetClass parent_class;
};

G_DEFINE_TYPE(NimbrelMenuBar, nimbrel_menu_bar, GTK_TYPE_WIDGET)

namespace {

// A key with one of these held is no menu key (Alt+Left and Alt+Right
// belong to the browser).
constexpr auto Modifiers = GdkModifierType(GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SUPER_MASK);

NimbrelMenuBar* AsBar(GtkWidget* widget) {
    return G_TYPE_CHECK_INSTANCE_CAST(widget, nimbrel_menu_bar_get_type(), NimbrelMenuBar);
}

// The caption widget inside a one-menu GtkPopoverMenuBar, and its popover.
GtkWidget* CaptionOf(GtkWidget* menu) { return gtk_widget_get_first_child(menu); }

GtkPopover* PopoverOf(GtkWidget* menu) {
    for (GtkWidget* child = gtk_widget_get_first_child(CaptionOf(menu)); child; child = gtk_widget_get_next_sibling(child))
        if (GTK_IS_POPOVER(child)) return GTK_POPOVER(child);
    return nullptr;
}

bool IsOpen(GtkWidget* menu) {
    GtkPopover* popover = PopoverOf(menu);
    return popover && gtk_widget_get_mapped(GTK_WIDGET(popover));
}

int OpenMenu(NimbrelMenuBar* self) {
    for (int i = 0; i < MenuBarMenuCount; ++i)
        if (IsOpen(self->menus[i])) return i;
    return -1;
}

// Gives menu `index` its items, once: every item of a menu is a widget, and
// all sixteen menus' widgets cost the window a good part of its first frame,
// so each is made just before its menu first opens. A popover filled while
// it is being shown gives none of its items the focus, so this comes ahead
// of GTK's handling of whatever opens the menu.
void WatchKeys(GtkWidget* widget, NimbrelMenuBar* self);
void DescribeShortcuts(GtkWidget* widget);

void Fill(NimbrelMenuBar* self, int index) {
    if (index < 0 || self->filled[index]) return;
    self->filled[index] = true;
    g_autoptr(GMenuModel) items = g_menu_model_get_item_link(G_MENU_MODEL(self->model), index, G_MENU_LINK_SUBMENU);
    for (int i = 0; i < g_menu_model_get_n_items(items); ++i) {
        g_autoptr(GMenuItem) item = g_menu_item_new_from_model(items, i);
        g_menu_append_item(self->shown[index], item);
    }
    WatchKeys(self->menus[index], self);  // the popovers of its submenus are new
    // Its items are read by their captions.
    if (GtkPopover* popover = PopoverOf(self->menus[index])) DescribeShortcuts(GTK_WIDGET(popover));
}

// Opens menu `index` with its first item focused, closing the one open before.
void Open(NimbrelMenuBar* self, int index) {
    Fill(self, index);
    const int open = OpenMenu(self);
    if (open == index) return;
    if (open >= 0) gtk_popover_popdown(PopoverOf(self->menus[open]));
    gtk_widget_activate(CaptionOf(self->menus[index]));
}

struct Size {
    int width;
    int height;
};

Size NaturalSize(GtkWidget* child) {
    int width = 0;
    int height = 0;
    gtk_widget_measure(child, GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &width, nullptr, nullptr);
    gtk_widget_measure(child, GTK_ORIENTATION_VERTICAL, width, nullptr, &height, nullptr, nullptr);
    return {width, height};
}

struct Rows {
    int height;
    int count;
};

// Lays the menus out left to right in rows at most `width` wide (a caption
// wider than that gets a row of its own) and hands each its place when
// `allocate` is set.
Rows Flow(NimbrelMenuBar* self, int width, bool allocate) {
    int y = 0;
    int rows = 0;
    std::size_t first = 0;  // of the row being filled
    std::array<Size, MenuBarMenuCount> sizes{};
    for (int i = 0; i < MenuBarMenuCount; ++i) sizes[i] = NaturalSize(self->menus[i]);
    while (first < sizes.size()) {
        std::size_t end = first;
        int rowWidth = 0;
        int rowHeight = 0;
        while (end < sizes.size() && (end == first || rowWidth + sizes[end].width <= width)) {
            rowWidth += sizes[end].width;
            rowHeight = std::max(rowHeight, sizes[end].height);
            ++end;
        }
        if (allocate) {
            int x = 0;
            for (std::size_t i = first; i < end; ++i) {
                const GtkAllocation place{x, y, std::min(sizes[i].width, width), rowHeight};
                gtk_widget_size_allocate(self->menus[i], &place, -1);
                x += sizes[i].width;
            }
        }
        y += rowHeight;
        ++rows;
        first = end;
    }
    return {y, rows};
}

void Measure(GtkWidget* widget, GtkOrientation orientation, int forSize, int* minimum, int* natural, int*, int*) {
    NimbrelMenuBar* self = AsBar(widget);
    int widest = 0;
    int total = 0;
    for (GtkWidget* menu : self->menus) {
        const int width = NaturalSize(menu).width;
        widest = std::max(widest, width);
        total += width;
    }
    if (orientation == GTK_ORIENTATION_HORIZONTAL) {
        // Narrower than its widest caption the bar cannot be; one row is what it would like.
        *minimum = widest;
        *natural = total;
    } else if (forSize >= 0) {
        *minimum = *natural = Flow(self, forSize, false).height;
    } else {
        *minimum = *natural = Flow(self, total, false).height;  // without a width to keep to
    }
}

void Allocate(GtkWidget* widget, int width, int, int) {
    NimbrelMenuBar* self = AsBar(widget);
    self->rows = Flow(self, width, true).count;
}

GtkSizeRequestMode RequestMode(GtkWidget*) { return GTK_SIZE_REQUEST_HEIGHT_FOR_WIDTH; }

void Dispose(GObject* object) {
    NimbrelMenuBar* self = AsBar(GTK_WIDGET(object));
    for (GtkWidget*& menu : self->menus) g_clear_pointer(&menu, gtk_widget_unparent);
    for (GMenu*& shown : self->shown) g_clear_object(&shown);
    g_clear_object(&self->model);
    g_weak_ref_set(&self->keyboardBefore, nullptr);
    G_OBJECT_CLASS(nimbrel_menu_bar_parent_class)->dispose(object);
}

void Finalize(GObject* object) {
    g_weak_ref_clear(&AsBar(GTK_WIDGET(object))->keyboardBefore);
    G_OBJECT_CLASS(nimbrel_menu_bar_parent_class)->finalize(object);
}

int MenuHolding(NimbrelMenuBar* self, GtkWidget* widget) {
    for (int i = 0; widget && i < MenuBarMenuCount; ++i)
        if (widget == self->menus[i] || gtk_widget_is_ancestor(widget, self->menus[i])) return i;
    return -1;
}

// The keyboard's place outside the bar (the page, the find bar's entry) is
// kept, to be given back once the menus are closed.
void OnFocusMoved(GtkWindow* window, GParamSpec*, gpointer data) {
    NimbrelMenuBar* self = static_cast<NimbrelMenuBar*>(data);
    GtkWidget* focus = gtk_window_get_focus(window);
    if (focus && focus != GTK_WIDGET(self) && MenuHolding(self, focus) < 0) g_weak_ref_set(&self->keyboardBefore, focus);
}

// GTK leaves the keyboard on the caption of a menu that closes, and there
// the keys typed next reach nothing a person is looking at: once the last
// menu has closed (by Escape, a chosen item or a click), the keyboard goes
// back where it was before the bar took it. Checked once the closing is
// over, as Left, Right or the pointer may be opening the next menu.
void OnMenuClosed(GtkPopover*, gpointer data) {
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, [](gpointer bar) -> gboolean {
        NimbrelMenuBar* self = AsBar(GTK_WIDGET(bar));
        GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(self));
        if (!root || OpenMenu(self) >= 0) return G_SOURCE_REMOVE;
        GtkWidget* focus = gtk_root_get_focus(root);
        if (focus != GTK_WIDGET(self) && MenuHolding(self, focus) < 0) return G_SOURCE_REMOVE;
        g_autoptr(GtkWidget) before = GTK_WIDGET(g_weak_ref_get(&self->keyboardBefore));
        if (before && gtk_widget_get_root(before) == root && gtk_widget_get_mapped(before))
            gtk_widget_grab_focus(before);
        return G_SOURCE_REMOVE;
    }, g_object_ref(data), g_object_unref);
}

// Left and Right, within a menu, do what GTK's bar does (Right steps into a
// submenu, Left in a submenu closes the menu); where GTK would wrap round
// within its one-menu bar, they go on to the neighbouring menu of the
// sixteen, across rows, and from the last round to the first.
gboolean OnKeyPressed(GtkEventControllerKey*, guint keyval, guint, GdkModifierType state, gpointer data) {
    {
        // Any key on a caption may open its menu.
        NimbrelMenuBar* self = static_cast<NimbrelMenuBar*>(data);
        GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(self));
        if (root) Fill(self, MenuHolding(self, gtk_root_get_focus(root)));
    }
    if (state & Modifiers) return FALSE;  // Alt+Left and Alt+Right belong to the browser
    GtkDirectionType direction;
    if (keyval == GDK_KEY_Left || keyval == GDK_KEY_KP_Left)
        direction = GTK_DIR_LEFT;
    else if (keyval == GDK_KEY_Right || keyval == GDK_KEY_KP_Right)
        direction = GTK_DIR_RIGHT;
    else
        return FALSE;

    NimbrelMenuBar* self = static_cast<NimbrelMenuBar*>(data);
    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(self));
    const int current = root ? MenuHolding(self, gtk_root_get_focus(root)) : -1;
    if (current < 0) return FALSE;
    self->pointerResting = true;
    const int next = (current + (direction == GTK_DIR_LEFT ? MenuBarMenuCount - 1 : 1)) % MenuBarMenuCount;
    Fill(self, next);
    if (IsOpen(self->menus[current])) {
        GtkWidget* popover = gtk_widget_get_ancestor(gtk_root_get_focus(root), GTK_TYPE_POPOVER);
        if (popover && gtk_widget_child_focus(popover, direction)) return TRUE;
        Open(self, next);
    } else {
        gtk_widget_grab_focus(CaptionOf(self->menus[next]));
    }
    return TRUE;
}

// GTK's own caption takes the keyboard focus when the pointer enters it, and
// GTK tells of an enter also when the pointer stands still and a menu opens
// or closes round it. After the keys have opened a menu, such an enter on
// the caption under a resting pointer would take the focus from that menu
// (which then closes), or open the caption's menu in its place: until the
// pointer moves, an enter goes no further.
void PassOverEnter(GtkWidget* menu) {
    g_autoptr(GListModel) controllers = gtk_widget_observe_controllers(CaptionOf(menu));
    for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
        g_autoptr(GObject) controller = G_OBJECT(g_list_model_get_item(controllers, i));
        if (!GTK_IS_EVENT_CONTROLLER_MOTION(controller)) continue;
        // GTK's handler has no data of its own and runs after this one, in
        // the same emission; it is back for the next.
        g_signal_handlers_block_matched(controller, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, nullptr);
        g_idle_add_full(G_PRIORITY_HIGH, [](gpointer data) -> gboolean {
            g_signal_handlers_unblock_matched(data, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, nullptr);
            return G_SOURCE_REMOVE;
        }, g_object_ref(controller), g_object_unref);
    }
}

// With a menu open, the pointer reaching another caption opens that menu,
// in whichever row it stands; GTK's bar does this only within itself.
void OnEnter(GtkEventControllerMotion* controller, double, double, gpointer data) {
    NimbrelMenuBar* self = static_cast<NimbrelMenuBar*>(data);
    GtkWidget* menu = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller));
    if (self->pointerResting) {
        PassOverEnter(menu);
        return;
    }
    const int entered = MenuHolding(self, menu);
    const int open = OpenMenu(self);
    if (entered >= 0 && open >= 0 && open != entered) Open(self, entered);
}

// The pointer moves: a person's hand is on it again.
void OnMotion(GtkEventControllerMotion* controller, double, double, gpointer data) {
    GdkEvent* event = gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(controller));
    if (event && gdk_event_get_event_type(event) == GDK_MOTION_NOTIFY)
        static_cast<NimbrelMenuBar*>(data)->pointerResting = false;
}

// F10 anywhere in the window opens the first menu: it is filled first.
gboolean OnWindowKey(GtkEventControllerKey*, guint keyval, guint, GdkModifierType state, gpointer data) {
    if (keyval == GDK_KEY_F10 && !(state & Modifiers)) {
        Fill(static_cast<NimbrelMenuBar*>(data), 0);
        static_cast<NimbrelMenuBar*>(data)->pointerResting = true;
    }
    return FALSE;
}

// A press or touch on a caption opens its menu.
gboolean OnCaptionEvent(GtkEventControllerLegacy* controller, GdkEvent* event, gpointer data) {
    const GdkEventType type = gdk_event_get_event_type(event);
    if (type != GDK_BUTTON_PRESS && type != GDK_TOUCH_BEGIN) return GDK_EVENT_PROPAGATE;
    NimbrelMenuBar* self = static_cast<NimbrelMenuBar*>(data);
    Fill(self, MenuHolding(self, gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller))));
    return GDK_EVENT_PROPAGATE;
}

void Root(GtkWidget* widget) {
    GTK_WIDGET_CLASS(nimbrel_menu_bar_parent_class)->root(widget);
    NimbrelMenuBar* self = AsBar(widget);
    self->f10 = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(self->f10, GTK_PHASE_CAPTURE);
    g_signal_connect_object(self->f10, "key-pressed", G_CALLBACK(OnWindowKey), self, GConnectFlags(0));
    gtk_widget_add_controller(GTK_WIDGET(gtk_widget_get_root(widget)), self->f10);
    GtkRoot* root = gtk_widget_get_root(widget);
    if (GTK_IS_WINDOW(root)) {
        self->focusWatch = g_signal_connect_object(root, "notify::focus-widget", G_CALLBACK(OnFocusMoved), self,
                                                   GConnectFlags(0));
        OnFocusMoved(GTK_WINDOW(root), nullptr, self);
    }
}

void Unroot(GtkWidget* widget) {
    NimbrelMenuBar* self = AsBar(widget);
    if (self->f10) gtk_widget_remove_controller(GTK_WIDGET(gtk_widget_get_root(widget)), self->f10);
    self->f10 = nullptr;
    if (self->focusWatch) g_signal_handler_disconnect(gtk_widget_get_root(widget), self->focusWatch);
    self->focusWatch = 0;
    g_weak_ref_set(&self->keyboardBefore, nullptr);
    GTK_WIDGET_CLASS(nimbrel_menu_bar_parent_class)->unroot(widget);
}

int NaturalWidth(GtkWidget* widget) {
    int natural = 0;
    gtk_widget_measure(widget, GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &natural, nullptr, nullptr);
    return natural;
}

// A submenu opens beside its row, on whichever side has room. Where the
// screen cannot be sure to hold the menu and the submenu side by side (a
// side has room whenever the screen is as wide as the menu and twice the
// submenu), it opens below its row instead, over the rows under it and slid
// along to fit the screen. Beside its row, where neither side has room,
// newer GTK (4.18 here; 4.8 lets it overlap the menu) shrinks the submenu to
// the room left and, as it is then narrower than it can be drawn, closes
// the whole menu: on half of a small monitor at scale 2, Right on a
// submenu's row closed the menu.
// A submenu not shown measures nothing; its items do. `frame` is what a
// popover adds round its items.
void PlaceSubmenus(GtkWidget* menu, int menuWidth, int frame, int screenWidth) {
    for (GtkWidget* child = gtk_widget_get_first_child(menu); child; child = gtk_widget_get_next_sibling(child)) {
        if (!GTK_IS_POPOVER(child)) {
            PlaceSubmenus(child, menuWidth, frame, screenWidth);
            continue;
        }
        GtkWidget* items = gtk_popover_get_child(GTK_POPOVER(child));
        const int width = (items ? NaturalWidth(items) : 0) + frame;
        gtk_popover_set_position(GTK_POPOVER(child),
                                 screenWidth >= menuWidth + 2 * width ? GTK_POS_RIGHT : GTK_POS_BOTTOM);
        PlaceSubmenus(child, width, frame, screenWidth);
    }
}

// As a menu opens, its submenus are placed for the screen it opens on.
void OnMenuMapped(GtkWidget* menu, gpointer) {
    GtkNative* window = gtk_widget_get_native(gtk_widget_get_parent(menu));
    GdkSurface* surface = window ? gtk_native_get_surface(window) : nullptr;
    GdkMonitor* monitor = surface ? gdk_display_get_monitor_at_surface(gtk_widget_get_display(menu), surface) : nullptr;
    GtkWidget* items = gtk_popover_get_child(GTK_POPOVER(menu));
    if (!monitor || !items) return;
    GdkRectangle screen;
    gdk_monitor_get_geometry(monitor, &screen);
    const int width = NaturalWidth(menu);
    PlaceSubmenus(menu, width, std::max(0, width - NaturalWidth(items)), screen.width);
}

// Keys typed in a menu go to its popover, a surface of its own, and do not
// pass through the bar: each popover, submenus' too, hands them to the bar
// first, ahead of its own arrow-key bindings. The captions' keys pass
// through the bar itself.
void WatchKeys(GtkWidget* widget, NimbrelMenuBar* self) {
    if ((GTK_IS_POPOVER(widget) || widget == GTK_WIDGET(self)) && !g_object_get_data(G_OBJECT(widget), "nimbrel-menu-keys")) {
        g_object_set_data(G_OBJECT(widget), "nimbrel-menu-keys", self);
        GtkEventController* keys = gtk_event_controller_key_new();
        gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
        g_signal_connect_object(keys, "key-pressed", G_CALLBACK(OnKeyPressed), self, GConnectFlags(0));
        gtk_widget_add_controller(widget, keys);
    }
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        WatchKeys(child, self);
}

}  // namespace

static void nimbrel_menu_bar_class_init(NimbrelMenuBarClass* klass) {
    G_OBJECT_CLASS(klass)->dispose = Dispose;
    G_OBJECT_CLASS(klass)->finalize = Finalize;
    GtkWidgetClass* widget = GTK_WIDGET_CLASS(klass);
    widget->measure = Measure;
    widget->size_allocate = Allocate;
    widget->get_request_mode = RequestMode;
    widget->root = Root;
    widget->unroot = Unroot;
    // Styled as one menu bar: the rows share its background and its lower edge.
    gtk_widget_class_set_css_name(widget, "menubar");
    // And read as one: the sixteen inner bars are its groups.
    gtk_widget_class_set_accessible_role(widget, GTK_ACCESSIBLE_ROLE_MENU_BAR);
}

namespace {

// A screen reader reads each item's shortcut as its description: GTK 4.8
// passes no key shortcut on to it (GTK's own key binding for a menu item is
// Space). The shortcut is the one shown beside the caption, which the item
// learns once the bar is in a window of the application.
void DescribeShortcut(GObject* item, GParamSpec*, gpointer) {
    g_autofree char* accel = nullptr;
    g_object_get(item, "accel", &accel, nullptr);
    guint key = 0;
    GdkModifierType modifiers = GdkModifierType(0);
    // GTK 4.10 and later name an item through a relation to its label
    // widget, which GTK 4.18 reads as nothing: there the caption is its name
    // in so many words. GTK 4.8 would read that name twice.
    if (gtk_check_version(4, 10, 0) == nullptr) {
        g_autofree char* caption = nullptr;
        g_object_get(item, "text", &caption, nullptr);
        if (caption && *caption) {
            gtk_accessible_reset_relation(GTK_ACCESSIBLE(item), GTK_ACCESSIBLE_RELATION_LABELLED_BY);
            gtk_accessible_update_property(GTK_ACCESSIBLE(item), GTK_ACCESSIBLE_PROPERTY_LABEL, caption, -1);
        }
    }
    if (accel && gtk_accelerator_parse(accel, &key, &modifiers)) {
        g_autofree char* label = gtk_accelerator_get_label(key, modifiers);
        gtk_accessible_update_property(GTK_ACCESSIBLE(item), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, label,
                                       GTK_ACCESSIBLE_PROPERTY_KEY_SHORTCUTS, label, -1);
    } else {
        gtk_accessible_reset_property(GTK_ACCESSIBLE(item), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION);
        gtk_accessible_reset_property(GTK_ACCESSIBLE(item), GTK_ACCESSIBLE_PROPERTY_KEY_SHORTCUTS);
    }
}

// Every item of a menu, a submenu's too; a popover not yet filled is read
// again as it opens.
void DescribeShortcuts(GtkWidget* widget) {
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(child), "accel") &&
            !g_object_get_data(G_OBJECT(child), "nimbrel-described")) {
            g_object_set_data(G_OBJECT(child), "nimbrel-described", child);
            g_signal_connect(child, "notify::accel", G_CALLBACK(DescribeShortcut), nullptr);
            DescribeShortcut(G_OBJECT(child), nullptr, nullptr);
        }
        if (GTK_IS_POPOVER(child) && !g_object_get_data(G_OBJECT(child), "nimbrel-described")) {
            g_object_set_data(G_OBJECT(child), "nimbrel-described", child);
            g_signal_connect(child, "map", G_CALLBACK(+[](GtkWidget* popover, gpointer) { DescribeShortcuts(popover); }),
                             nullptr);
        }
        DescribeShortcuts(child);
    }
}

}  // namespace

static void nimbrel_menu_bar_init(NimbrelMenuBar* self) {
    self->model = NewBarModel();
    self->rows = 0;
    self->f10 = nullptr;
    self->focusWatch = 0;
    g_weak_ref_init(&self->keyboardBefore, nullptr);
    self->pointerResting = false;
    GMenuModel* model = G_MENU_MODEL(self->model);
    for (int i = 0; i < MenuBarMenuCount; ++i) {
        g_autofree char* label = nullptr;
        g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_LABEL, "s", &label);
        self->shown[i] = g_menu_new();
        self->filled[i] = false;
        g_autoptr(GMenuItem) item = g_menu_item_new_submenu(label, G_MENU_MODEL(self->shown[i]));
        g_autoptr(GMenu) one = g_menu_new();
        g_menu_append_item(one, item);
        // Each inner bar is a group of the one bar, named, as its menu is,
        // by its caption.
        self->menus[i] = GTK_WIDGET(g_object_new(GTK_TYPE_POPOVER_MENU_BAR, "accessible-role",
                                                 GTK_ACCESSIBLE_ROLE_GROUP, "menu-model", one, nullptr));
        gtk_widget_set_parent(self->menus[i], GTK_WIDGET(self));
        const std::string caption(i < MenuBarMenuCount - 1 ? ProductMenus()[i].Caption : BrowserMenuCaption);
        gtk_accessible_update_property(GTK_ACCESSIBLE(self->menus[i]), GTK_ACCESSIBLE_PROPERTY_LABEL, caption.c_str(),
                                       -1);
        if (GtkPopover* popover = PopoverOf(self->menus[i])) {
            gtk_accessible_update_property(GTK_ACCESSIBLE(popover), GTK_ACCESSIBLE_PROPERTY_LABEL, caption.c_str(), -1);
            g_signal_connect(popover, "map", G_CALLBACK(OnMenuMapped), nullptr);
            g_signal_connect_object(popover, "closed", G_CALLBACK(OnMenuClosed), self, GConnectFlags(0));
        }

        // While a menu is open the pointer is grabbed by its popover: events
        // over the bar come from another surface, as for GTK's own captions.
        GtkEventController* motion = gtk_event_controller_motion_new();
        gtk_event_controller_set_propagation_limit(motion, GTK_LIMIT_NONE);
        g_signal_connect_object(motion, "enter", G_CALLBACK(OnEnter), self, GConnectFlags(0));
        g_signal_connect_object(motion, "motion", G_CALLBACK(OnMotion), self, GConnectFlags(0));
        gtk_widget_add_controller(self->menus[i], motion);
        GtkEventController* press = gtk_event_controller_legacy_new();
        gtk_event_controller_set_propagation_phase(press, GTK_PHASE_CAPTURE);
        g_signal_connect_object(press, "event", G_CALLBACK(OnCaptionEvent), self, GConnectFlags(0));
        gtk_widget_add_controller(self->menus[i], press);
    }
    // The Browser menu is seven items, each showing its key: it costs
    // nothing worth waiting for.
    Fill(self, MenuBarMenuCount - 1);
    WatchKeys(GTK_WIDGET(self), self);
    gtk_accessible_update_property(GTK_ACCESSIBLE(self), GTK_ACCESSIBLE_PROPERTY_LABEL, texts::MenuBarName, -1);
}

GtkWidget* NewMenuBar() { return GTK_WIDGET(g_object_new(nimbrel_menu_bar_get_type(), nullptr)); }

GMenuModel* MenuBarModel(GtkWidget* bar) { return G_MENU_MODEL(AsBar(bar)->model); }

GtkWidget* MenuBarCaption(GtkWidget* bar, int index) { return CaptionOf(AsBar(bar)->menus.at(index)); }

GtkPopover* MenuBarPopover(GtkWidget* bar, int index) { return PopoverOf(AsBar(bar)->menus.at(index)); }

int MenuBarOpenMenu(GtkWidget* bar) { return OpenMenu(AsBar(bar)); }

int MenuBarRows(GtkWidget* bar) { return AsBar(bar)->rows; }

}  // namespace nimbrel
