#pragma once

#include <gtk/gtk.h>

namespace nimbrel {

// A popover's shadow is drawn in a margin of its surface that only a
// compositing display shows as see-through; without a compositor (openbox,
// Xfce without its compositor, i3 and most tiling window managers) that
// margin is opaque black, a thick frame round every menu. While `display`
// does not composite, popovers go without the shadow and its margin, with a
// thin border instead; once it does, the theme's own style is back.
void StylePopoversForDisplay(GdkDisplay* display);

}  // namespace nimbrel
