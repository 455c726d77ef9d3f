#include "engine/match.h"

#include <limits>
#include <string>

#include "engine/compositor.h"
#include "engine/numeric.h"
#include "engine/select.h"
#include "gfx/font.h"

namespace knl {

std::string ResultMessage(int over) {
  if (over == 3) return "D R A W ! ! ";
  return std::string("P l a y e r ") + static_cast<char>(51 - over) + "  WIN " + "!!";
}

void ClickBegin(Game& g) {
  if (!g.controls.begin) return;
  GameState& s = g.s;
  Surface& Main = g.v.Main;
  Main.FontName = std::string(kMincho);
  s.Over = 0;
  s.Countdown = 13;  // ticks of the FIGHT banner, in which nobody acts
  s.Dy[0] = ToInt(200 - s.Y[0]);
  s.Dy[1] = ToInt(200 - s.Y[1]);
  for (s.P = 0; s.P <= 1; ++s.P) {
    // 4..8, where 4 and 8 come up half as often as the others.
    s.GuardRate[s.P] = RoundInt(4 * g.rnd.Rnd() + 4.0f);
    s.Act[s.P] = Stand;
    s.Life[s.P] = 31;
  }
  BitBlt(Main, 0, 0, kScreenWidth, kScreenHeight, g.v.Back, 0, 0, SRCCOPY);
  DrawFighters(s, g.v);

  // The status bar: Player 2's life left of the VS mark, Player 1's right of it.
  Main.ForeColor = Palette(12);
  Main.PrintAt(72, 384, std::string(62, '*'));
  Main.ForeColor = Palette(15);
  Main.DrawLine({312, 384}, {15, 15}, To::Relative, Shape::FilledBox, Palette(0));
  Main.PrintAt(312, 384, "VS");

  g.SetSettingMenus(false);
  g.SetTimer2(false);
  g.SetTimer1(true);
}

void ReturnToSelect(Game& g) {
  if (g.controls.Timer1) g.SetTimer1(false);
  BitBlt(g.v.Main, 0, 0, kScreenWidth, kScreenHeight, g.v.Back, 0, 0, SRCCOPY);
  g.SetSettingMenus(true);
  ShowSelect(g);
}

void MatchEnd(Game& g) {
  GameState& s = g.s;
  g.SetTimer1(false);
  if (s.Over == 3) {
    g.shell.ShowMessage(ResultMessage(3), kCaption);
  } else {
    g.shell.ShowMessage(ResultMessage(s.Over), kCaption);
    // A game left watching for long enough stops counting rather than wrap.
    Int& wins = s.Wins[2 - s.Over];
    if (wins < std::numeric_limits<Int>::max()) ++wins;
  }
  ReturnToSelect(g);
}

}  // namespace knl
