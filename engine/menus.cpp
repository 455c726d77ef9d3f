#include "engine/menus.h"

#include "engine/numeric.h"

namespace knl {

void ClickCom(Game& g, int n) {
  GameState& s = g.s;
  if (!g.controls.setc || n < 0 || n > 3) return;
  g.controls.com[s.Cpu[0] + 2 * s.Cpu[1]] = false;
  s.Cpu[0] = Mod(n, 2);
  s.Cpu[1] = IntDiv(n, 2);
  g.controls.com[n] = true;
  g.shell.Sync(g.controls);
}

namespace {

void ChooseCharacter(Game& g, bool enabled, int p, bool (&checks)[3], int n) {
  if (!enabled || n < 0 || n > 2) return;
  checks[g.s.Chara[p]] = false;
  g.s.Chara[p] = ToInt(n);
  checks[n] = true;
  g.shell.Sync(g.controls);
}

}  // namespace

void ClickPlayer1(Game& g, int n) {
  ChooseCharacter(g, g.controls.setp1, 0, g.controls.player1, n);
}

void ClickPlayer2(Game& g, int n) {
  ChooseCharacter(g, g.controls.setp2, 1, g.controls.player2, n);
}

void ClickEnd(Game& g) {
  g.shell.Quit();
}

}  // namespace knl
