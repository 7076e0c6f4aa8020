#pragma once

namespace nimbrel {

// Toolkit choices made before GTK starts, for a window that never uses the
// GPU: cairo drawing, no OpenGL, no DMA-BUF renderer. A variable the user
// has set, even to nothing, stays as it is. The user's locale is set here,
// not by GTK's start. The font cache is made ready for the engine's page
// processes, and the allocator keeps the buffers of a frame between frames.
void PrepareToolkit();

// Returns once the font cache is ready: before the first page process starts.
void WaitForFontCache();

// Gives the heap's free memory back to the system: the frame buffers a page
// left behind, once it has loaded and stands still.
void ReleaseFreeMemory();

inline constexpr int MmapThresholdBytes = 32 * 1024 * 1024;  // the largest the allocator takes
inline constexpr int TrimThresholdBytes = 64 * 1024 * 1024;

// Pixels (at the display's own scale) for a length in twips.
constexpr int TwipsToPixels(int twips) { return twips / 15; }

}  // namespace nimbrel
