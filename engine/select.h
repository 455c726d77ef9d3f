// The selection screen: both fighters breathing in their stance, the heading
// and a label under each fighter.
#pragma once

#include "engine/game.h"

namespace knl {

void ShowSelect(Game& g);
// Each tick of Timer2.
void Timer2Tick(Game& g);
// The label of fighter s.P.
void DrawLabel(Game& g);

}  // namespace knl
