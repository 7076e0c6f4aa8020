#include "X11Surface.h"

#include <gdk/x11/gdkx.h>

namespace nimbrel::testing {

// GTK 4.18 deprecates its X11 backend as a whole, with no successor.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

unsigned long XidOf(GdkSurface* surface) { return gdk_x11_surface_get_xid(surface); }

_XDisplay* XDisplayOf(GdkSurface* surface) { return gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface)); }

G_GNUC_END_IGNORE_DEPRECATIONS

}  // namespace nimbrel::testing
