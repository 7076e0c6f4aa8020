#include "EngineSettings.h"

namespace nimbrel {

// By default every page left behind stays alive for Back, and after a
// cross-site navigation each keeps a sandboxed web process of its own; the
// engine's process cache keeps up to 30 more for sites that may come again.
// A walk across the catalogue's sites then held 36 web processes and 1.7 GB,
// ten times the window at rest. Without them Back loads the page again,
// which on a weather monitor shows it as it is now.
WebKitWebContext* NewContextKeepingOnlyThePageShown(WebKitSettings* settings) {
    webkit_settings_set_enable_page_cache(settings, FALSE);
    // The cache model is the engine's global setting, but a context sizes
    // its process cache from it only when it is made (a cache exists only
    // for the web-browser model): so set it first, then make the context.
    webkit_web_context_set_cache_model(webkit_web_context_get_default(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    // A page may grow its process without end, and the kernel's
    // out-of-memory killer may then pick another program first. The engine
    // ends a web process that passes the limit; the heaviest products stay
    // far below it. It measures in the web process, between the page's
    // tasks, so a script that grows without yielding is never measured:
    // MemoryPages holds the page to the same limit from outside, at any
    // speed. The engine's own look is then only its memory-pressure relief
    // and a second guard, and costs the most at rest: every 5 s, 0.1 s of
    // processor a minute in the web process; every 30 s, a quarter of that.
    g_autoptr(WebKitMemoryPressureSettings) memory = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(memory, WebProcessMemoryLimitMegabytes);
    webkit_memory_pressure_settings_set_kill_threshold(memory, 1.0);
    webkit_memory_pressure_settings_set_poll_interval(memory, MemoryPollSeconds);
    return WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", memory, nullptr));
}

}  // namespace nimbrel
