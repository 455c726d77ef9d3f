// The ranges the game's state keeps during a match.
#pragma once

#include <string>

#include "engine/state.h"

namespace knl::sim {

// Empty when every value is in range; otherwise names the first field out of
// range, for example "Life[1] = 0, outside 1..31".
std::string CheckMatchState(const GameState& s);

}  // namespace knl::sim
