#include "Toolkit.h"

#include <gtk/gtk.h>

#include <cstdlib>

namespace nimbrel {

void PrepareToolkit() {
    // The page is painted by the processor anyway; drawing the window with GL
    // only copies its pixels, at the cost of a GL context: a quarter of a
    // second at start and about a hundred megabytes for as long as it runs.
    ::setenv("GSK_RENDERER", "cairo", 0);
    // Even with cairo drawing, GDK sets up OpenGL at start (EGL, then GLX,
    // and the software driver's threads) for nothing: about 60 ms. GTK 4.16
    // moved the switch to GDK_DISABLE and warns at every start of the old one.
    if (gtk_check_version(4, 16, 0) == nullptr)
        ::setenv("GDK_DISABLE", "gl", 0);
    else
        ::setenv("GDK_DEBUG", "gl-disable", 0);
    // The engine's DMA-BUF renderer sets up EGL on the window's side to hand
    // over pages it composits, and this view composits nothing.
    ::setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
}

}  // namespace nimbrel
