#pragma once

#include <webkit/webkit.h>

namespace nimbrel {

// A web context, and settings for the views in it, that keep only the page
// on screen: no pages left behind for Back, no spare web processes for
// sites that may come again. Its web processes are ended when they pass
// `WebProcessMemoryLimitMegabytes` (MemoryPages holds them to it too). The
// caller owns the context.
WebKitWebContext* NewContextKeepingOnlyThePageShown(WebKitSettings* settings);

inline constexpr guint WebProcessMemoryLimitMegabytes = 2048;
inline constexpr double MemoryPollSeconds = 30;

}  // namespace nimbrel
