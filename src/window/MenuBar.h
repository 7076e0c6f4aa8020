#pragma once

#include <gtk/gtk.h>

#include "Catalogue.h"

namespace nimbrel {

// The menu bar: the fifteen product menus of the catalogue and the Browser
// menu, left to right. Where the window is narrower than all sixteen captions
// the bar wraps onto further rows, as a classic menu bar did, so that every
// menu stays in reach. Each menu is a one-item GtkPopoverMenuBar (GTK's own
// menus, popovers and F10); the bar moves between them: Left and Right travel
// through all sixteen in order across rows, and the pointer passing over a
// caption while another menu is open opens that one instead.
//
// The product menus' items are made as each menu is about to open first (F10,
// a key on a caption, a press or touch on one, Left or Right from a
// neighbouring menu, the pointer passing over from an open one), always
// before GTK shows it: a popover whose items are added while it is being
// shown gives none of them the keyboard focus, and the first F10 would then
// lead nowhere. The bar's model holds every menu complete from the start.
GtkWidget* NewMenuBar();

// The product menus and the Browser menu.
constexpr int MenuBarMenuCount = static_cast<int>(ProductMenuCount) + 1;

// The whole bar's model, its sixteen submenus in order. Owned by the bar.
GMenuModel* MenuBarModel(GtkWidget* bar);
// The caption of menu `index` (0 to 15) as it stands on the bar.
GtkWidget* MenuBarCaption(GtkWidget* bar, int index);
// The popover of menu `index`.
GtkPopover* MenuBarPopover(GtkWidget* bar, int index);
// The menu whose popover is open, or -1.
int MenuBarOpenMenu(GtkWidget* bar);
// How many rows the bar stands in at its current width.
int MenuBarRows(GtkWidget* bar);

}  // namespace nimbrel
