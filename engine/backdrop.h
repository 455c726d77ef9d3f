// The game's pictures, part of the rules: the stage (brick wall, specks, the
// title as pixel art, perspective floor), drawn with the game's random numbers.
#pragma once

#include "engine/random.h"
#include "engine/state.h"
#include "engine/surfaces.h"

namespace knl {

// Draws the stage on v.Back once at start-up, using Main's top-left 8 x 16
// cell as scratch space for the title's glyphs. Counts with s.I, s.J, s.KeyCode.
void DrawBackdrop(GameState& s, Surfaces& v, Random& rnd);

}  // namespace knl
