#pragma once

#include <gtk/gtk.h>

namespace nimbrel {

// Keeps the window's normal-state size at `width` by `height` (GTK's pixels,
// which carry the display's scale) wherever the window, with the frame the
// window manager puts round it, fits in its monitor's work area; where it
// does not (a scaled or a small screen) the size shrinks to what fits, so
// that no edge, title bar or menu is ever off screen. The size is set on
// `content`, the window's child, and followed as the window moves between
// monitors and changes state.
void KeepNormalSizeOnScreen(GtkWindow* window, GtkWidget* content, int width, int height);

}  // namespace nimbrel
