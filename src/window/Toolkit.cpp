#include "Toolkit.h"

#include <malloc.h>

#include <cstdlib>

namespace nimbrel {

void PrepareToolkit() {
    // The page is painted by the processor anyway; drawing the window with GL
    // only copies its pixels, at the cost of a GL context: a quarter of a
    // second at start and about a hundred megabytes for as long as it runs.
    ::setenv("GSK_RENDERER", "cairo", 0);
    // Even with cairo drawing, GDK sets up OpenGL at start (EGL, then GLX,
    // and the software driver's threads) for nothing: about 60 ms.
    ::setenv("GDK_DEBUG", "gl-disable", 0);
    // The engine's DMA-BUF renderer sets up EGL on the window's side to hand
    // over pages it composits, and this view composits nothing.
    ::setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
    // Starting a web process, the engine names it a render device, and
    // unless told one it asks EGL: Mesa and its compiler library are then
    // loaded and set up on the window's thread, 60-odd ms and 10 MB just
    // before the first request. Pages are drawn by the processor, so the
    // device named is never opened.
    ::setenv("WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/dri/renderD128", 0);

    // A repaint of the view goes through several buffers the size of the
    // window, each allocated and freed within the frame. The allocator's
    // own thresholds move with the sizes it has seen, and in one of their
    // states each free hands the top of the heap back to the system, so that
    // every frame faults in fresh pages again: three times the cost of a
    // repaint, for good. Fixed thresholds keep the frame's buffers in the
    // heap between frames; what a page leaves is given back after its load
    // (ReleaseFreeMemory).
    ::mallopt(M_MMAP_THRESHOLD, MmapThresholdBytes);
    ::mallopt(M_TRIM_THRESHOLD, TrimThresholdBytes);
}

void ReleaseFreeMemory() { ::malloc_trim(0); }

}  // namespace nimbrel
