// A contact sheet of every cell for people to review the art: each figure
// enlarged on grey with its column number, and one strip at its true size on
// the stage's colours.
#pragma once

#include "gfx/surface.h"

namespace knl::sprites {

inline constexpr int kPreviewScale = 2;

// Draws the preview of a valid-sized sheet.
void DrawPreview(const Surface& sheet, Surface& preview);

}  // namespace knl::sprites
