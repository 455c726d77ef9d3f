// The game's pictures, part of the rules: the one routine that moves the two
// fighters by Dx/Dy and puts them on the screen.
#pragma once

#include "engine/state.h"
#include "engine/surfaces.h"

namespace knl {

inline constexpr int kCell = 64;  // sprite cells are 64 x 64

// Wipes both fighters' sprite and shadow cells from Back, moves them by Dx/Dy,
// turns their poses by facing into sheet columns, and draws shadows then
// sprites. Leaves P = 2.
void DrawFighters(GameState& s, Surfaces& v);

}  // namespace knl
