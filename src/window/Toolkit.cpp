#include "Toolkit.h"

#include <fontconfig/fontconfig.h>
#include <glib.h>
#include <gtk/gtk.h>
#include <malloc.h>

#include <clocale>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "Files.h"

namespace nimbrel {
namespace {

// Fontconfig's set-up, on a thread of its own while GTK starts. A start
// that ends before any page (another copy's lock) waits for it at the end.
struct FontCacheThread {
    std::thread Fill;
    ~FontCacheThread() {
        if (Fill.joinable()) Fill.join();
    }
};

std::thread& FontCacheFill() {
    static FontCacheThread thread;
    return thread.Fill;
}

// Fonts that the system's font cache does not cover are cached in the
// user's cache directory, and the engine's page processes see that
// directory read-only, and only if it is there when they start. A fresh
// account has none yet, or a home that cannot hold one, and every process
// said "Fontconfig error: No writable cache directories". So the directory
// is made first, in the runtime directory when the home cannot hold it
// (the cache directory for this session then), and the fonts are cached
// before any page process starts (WaitForFontCache). Fontconfig's set-up
// takes about 4 ms that the window's start need not wait for: it runs
// beside GTK's, as the toolkit's own font set-up does.
void PrepareFontCache() {
    const UserDirectories user = UserDirectories::FromEnvironment();
    const auto usable = [](const std::filesystem::path& cache) {
        return !cache.empty() && g_mkdir_with_parents((cache / "fontconfig").c_str(), 0700) == 0;
    };
    if (!usable(user.Cache) && !user.Runtime.empty()) {
        const std::filesystem::path session = user.Runtime / "nimbrel" / "cache";
        if (usable(session)) ::setenv("XDG_CACHE_HOME", session.c_str(), 1);
    }
    WaitForFontCache();  // a second preparation waits for the first
    try {
        FontCacheFill() = std::thread([] { FcInit(); });
    } catch (const std::system_error&) {
        FcInit();  // no thread to be had: on this one, then
    }
}

}  // namespace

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

    // GTK would set the user's locale in the application's run, while the
    // font thread reads it (fontconfig parses numbers with it), and
    // setlocale is no safer beside a reader than setenv: so it is set here,
    // and GTK is told not to. Nothing else of GTK's start writes the locale.
    if (!gtk_is_initialized()) {
        if (!std::setlocale(LC_ALL, ""))
            g_warning("Locale not supported by C library. Using the fallback 'C' locale.");
        gtk_disable_setlocale();
    }

    // Last: the font thread reads the environment, and a setenv beside a
    // getenv may free the very list being read (a crash at one start in a
    // few hundred on a busy machine). Nothing sets a variable or the locale
    // after this.
    PrepareFontCache();
}

void WaitForFontCache() {
    if (FontCacheFill().joinable()) FontCacheFill().join();
}

void ReleaseFreeMemory() { ::malloc_trim(0); }

}  // namespace nimbrel
