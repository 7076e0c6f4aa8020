#pragma once

#include <gtk/gtk.h>

namespace nimbrel {

// The window's stylesheet (style.css, in the program's resources), over the
// theme's for every window of `display`; done once for each display. While
// the display does not composite (openbox, Xfce without its compositor, i3
// and most tiling window managers), every window of it carries the class
// that gives its popovers a flat frame; once it does, the theme's own style
// is back.
void StyleDisplay(GdkDisplay* display);

}  // namespace nimbrel
