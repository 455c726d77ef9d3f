// The stage: brick wall, specks, the title as pixel art, perspective floor.
#pragma once

#include "engine/random.h"
#include "engine/state.h"
#include "gfx/surface.h"

namespace knl {

// Draws the stage on v.Back once at start-up, using Main's top-left 8 x 16
// cell as scratch space for the title's glyphs. Counts with s.I, s.J, s.KeyCode.
void DrawBackdrop(GameState& s, Surfaces& v, Random& rnd);

}  // namespace knl
