// The three fighters: their builds, palettes, pose tables and how each one is
// dressed on its skeleton.
#pragma once

#include <vector>

#include "tools/spritegen/paint.h"
#include "tools/spritegen/skeleton.h"

namespace knl::sprites {

enum Character { kKotethu = 0, kMyu = 1, kZan = 2 };
inline constexpr int kCharacterCount = 3;

// Size of the square area a figure is painted in; its hips sit at the centre.
inline constexpr int kWorkArea = 128;

// A lying figure is centred on its own extent, not on its hips.
inline constexpr bool IsCentredOnExtent(int pose) {
  return pose == 13;
}

const std::vector<Material>& Materials(int character);
const PoseRow& PoseOf(int character, int pose);

// Paints a character in a base pose, facing right, hips at the work area's
// centre moved by the pose's offset, outline included.
Paint DrawFighter(int character, int pose);

}  // namespace knl::sprites
