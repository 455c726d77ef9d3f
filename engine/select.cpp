#include "engine/select.h"

#include <string>

#include "engine/compositor.h"
#include "engine/numeric.h"
#include "gfx/font.h"

namespace knl {
namespace {

constexpr const char* kHeading = "Ｋ Ａ Ｒ Ｓ Ｔ Ｅ  ｎ ｅ  Ｌ Ｕ Ｍ Ｄ Ｒ Ａ";
constexpr const char* kSubheading = "☆プレイヤー選択☆";
// Four characters per control mode: the keyboard, then the computer.
constexpr std::string_view kControlWords = "playcomP";

}  // namespace

void ShowSelect(Game& g) {
  GameState& s = g.s;
  // Player 1 on the right facing left, Player 2 on the left facing right.
  s.Face[0] = -1;
  s.Face[1] = 1;
  s.Dx[0] = ToInt(352 - s.X[0]);
  s.Dy[0] = ToInt(128 - s.Y[0]);
  s.Dx[1] = ToInt(224 - s.X[1]);
  s.Dy[1] = ToInt(128 - s.Y[1]);
  DrawFighters(s, g.v);
  for (s.P = 0; s.P <= 1; ++s.P) {
    s.Dx[s.P] = 0;
    s.Dy[s.P] = 0;
    s.Act[s.P] = Stand;
  }
  g.v.Main.FontName = std::string(kPGothic);
  g.v.Main.PrintAt(208, 48, kHeading);
  g.v.Main.PrintAt(240, 80, kSubheading);
  g.SetTimer2(true);
}

void Timer2Tick(Game& g) {
  GameState& s = g.s;
  // The stance cycle: the frame advances before the look-up.
  for (s.P = 0; s.P <= 1; ++s.P) {
    s.ActFrame[s.P] = Mod(s.ActFrame[s.P] + 1, 4);
    s.Pose[s.P] = s.Seq[s.ActFrame[s.P]][Stand];
  }
  DrawFighters(s, g.v);
  for (s.P = 0; s.P <= 1; ++s.P) DrawLabel(g);
  g.v.Main.Present();
}

void DrawLabel(Game& g) {
  GameState& s = g.s;
  s.I = ToInt(s.X[s.P] - 16);
  BitBlt(g.v.Main, s.I, 192, 120, 40, g.v.Back, s.I, 192, SRCCOPY);
  const std::string control(kControlWords.substr(4 * s.Cpu[s.P], 4));
  g.v.Main.PrintAt(s.I, 192, std::string(s.CharName[s.Chara[s.P]]) + control);
  // A number is written with a leading blank, the place of its sign.
  g.v.Main.PrintAt(s.I, 208, "Victory: " + std::to_string(s.Wins[s.P]));
}

}  // namespace knl
