// Starting a match and ending it.
#pragma once

#include <string>

#include "engine/game.h"

namespace knl {

// The Click handler of `begin`.
void ClickBegin(Game& g);
// Run by the fight tick when it ends with Over set.
void MatchEnd(Game& g);
// A bout over or cut off: the fight timer stops, the stage goes back on Main,
// the settings open again and the selection screen shows.
void ReturnToSelect(Game& g);
// The result message for a match-end code Over of 1, 2 or 3.
std::string ResultMessage(int over);

}  // namespace knl
