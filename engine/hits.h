// What one fighter's pose does to the other: hits, guards, throws, damage,
// knock-out.
#pragma once

#include "engine/state.h"
#include "gfx/surface.h"

namespace knl {

// Both fighters in turn as attacker, P = 0 then 1.
void ResolveHits(GameState& s, Surface& Main);
// Fighter s.P loses one cell per tick of a hurt action and goes down at its end.
void TakeDamage(GameState& s, Surface& Main);
// Fighter s.P loses one life point; its status-bar cell is blacked out.
void LoseLife(GameState& s, Surface& Main);
// Adds s.P + 1 to Over when fighter s.P lies knocked out.
void KnockOutTest(GameState& s);

}  // namespace knl
