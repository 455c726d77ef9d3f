// The game's pictures, part of the rules: the hit spark and the special-move
// effects over the fighters, which test and clear the effect flags.
#pragma once

#include "engine/random.h"
#include "engine/state.h"
#include "engine/surfaces.h"

namespace knl {

// The spark on fighter s.P, who was hit.
void DrawSpark(GameState& s, Surface& Main);
// The special effect of attacker s.P for character c.
void DrawSpecial(GameState& s, Surfaces& v, Random& rnd, int c);

}  // namespace knl
