#pragma once

// The X11 window and connection behind a surface of the tests' own window,
// apart from the tests' other headers: Xlib's macros clash with their names.

#include <gdk/gdk.h>

struct _XDisplay;

namespace nimbrel::testing {

unsigned long XidOf(GdkSurface* surface);
_XDisplay* XDisplayOf(GdkSurface* surface);

}  // namespace nimbrel::testing
