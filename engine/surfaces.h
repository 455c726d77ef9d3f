// The three surfaces of the game window: the screen, the stage backdrop and
// the sprite sheet.
#pragma once

#include "gfx/surface.h"

namespace knl {

struct Surfaces {
  Surface Main;
  Surface Back;
  Surface Chra;
};

}  // namespace knl
