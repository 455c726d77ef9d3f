// The computer opponent.
#pragma once

#include "engine/random.h"
#include "engine/state.h"

namespace knl {

// Chooses the next action of fighter s.P, with Dist and Dir already computed
// for it in this tick.
void CpuMove(GameState& s, Random& rnd);

}  // namespace knl
