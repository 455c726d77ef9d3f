// The hit spark and the special-move effects, drawn over the fighters.
#pragma once

#include "engine/random.h"
#include "engine/state.h"
#include "gfx/surface.h"

namespace knl {

// The spark on fighter s.P, who was hit.
void DrawSpark(GameState& s, Surface& Main);
// The special effect of attacker s.P for character c.
void DrawSpecial(GameState& s, Surfaces& v, Random& rnd, int c);

}  // namespace knl
