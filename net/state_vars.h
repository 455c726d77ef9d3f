// The game variables that change while the game runs (every per-fighter value
// and every scalar, but not the tables and names start-up fills), as one list
// that a bout start and a desync report carry over the wire.
#pragma once

#include <string>

#include "engine/state.h"

namespace knl::net {

inline constexpr int kPerFighterVars = 19;
inline constexpr int kScalarVars = 11;
inline constexpr int kStateVars = kFighters * kPerFighterVars + kScalarVars;

struct StateVars {
  Int v[kStateVars] = {};
};

StateVars VarsOf(const GameState& s);
// Checks every value against the range the game can give it; on success puts
// them into *s, otherwise leaves *s alone and names the first bad value.
bool ApplyVars(const StateVars& vars, GameState* s, std::string* error);

}  // namespace knl::net
