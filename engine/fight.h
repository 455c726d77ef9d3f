// The fight tick: one frame of a match, run by each tick of Timer1.
#pragma once

#include "engine/game.h"

namespace knl {

void Timer1Tick(Game& g);

}  // namespace knl
