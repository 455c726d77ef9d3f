// The 32 x 32 window icon: KOTETHU's head with his headband, in at most 16 colours.
#pragma once

#include "gfx/surface.h"

namespace knl::sprites {

inline constexpr int kIconSize = 32;
inline constexpr int kIconColours = 16;

void DrawIcon(Surface& icon);

// The number of distinct colours in a surface.
int CountColours(const Surface& surface);

}  // namespace knl::sprites
