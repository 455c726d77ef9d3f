// The fight tick: one frame of a match, run by each tick of Timer1.
#pragma once

#include "engine/game.h"

namespace knl {

void Timer1Tick(Game& g);
// The tick up to and including its Present, without the match end that a
// result calls for: a networked bout runs it on guessed keys and may undo it.
void FightTick(Game& g);

}  // namespace knl
