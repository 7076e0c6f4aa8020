#pragma once

namespace nimbrel {

// Toolkit choices made before GTK starts, for a window that never uses the
// GPU: cairo drawing, no OpenGL, no DMA-BUF renderer. A variable the user
// has set, even to nothing, stays as it is. The font cache is made ready for
// the engine's page processes.
void PrepareToolkit();

// Pixels (at the display's own scale) for a length in twips.
constexpr int TwipsToPixels(int twips) { return twips / 15; }

}  // namespace nimbrel
