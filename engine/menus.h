// The menu handlers: computer control and character choice, and quitting.
#pragma once

#include "engine/game.h"

namespace knl {

// `com` item n: 0 none, 1 Player 1, 2 Player 2, 3 both (watch).
void ClickCom(Game& g, int n);
// `player1` / `player2` item n: the character 0..2 of that side.
void ClickPlayer1(Game& g, int n);
void ClickPlayer2(Game& g, int n);
// `end`: ends the program at once.
void ClickEnd(Game& g);

}  // namespace knl
