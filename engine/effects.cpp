#include "engine/effects.h"

#include "engine/compositor.h"

namespace knl {
namespace {

// The fighter's image cell XORed onto the screen: on white it shows inverted.
void InvertFigure(GameState& s, Surfaces& v, int f) {
  BitBlt(v.Main, s.X[f], s.Y[f], kCell, kCell, v.Chra, kCell * s.Pose[f], 2 * kCell * s.Chara[f], SRCINVERT);
}

// KOTETHU: the whole stage flashes white with both figures inverted, then the
// stage and the fighters come back. The status bar below stays untouched.
void WhiteFlash(GameState& s, Surfaces& v) {
  v.Main.DrawLine({8, 0}, {631, 383}, To::Absolute, Shape::FilledBox, Palette(15));
  InvertFigure(s, v, 0);
  InvertFigure(s, v, 1);
  for (int i = 0; i < 10; ++i) v.Main.Present();
  BitBlt(v.Main, 8, 0, 624, 384, v.Back, 8, 0, SRCCOPY);
  DrawFighters(s, v);  // leaves P = 2
}

// MYU: five small sparks at random on the opponent.
void Flurry(GameState& s, Surface& Main, Random& rnd) {
  const int o = s.Other;
  for (s.I = 0; s.I <= 4; ++s.I) {
    const float r1 = rnd.Rnd();
    const float r2 = rnd.Rnd();
    Main.FillCircle(static_cast<float>(s.X[o]) + 12 + 40 * r1, static_cast<float>(s.Y[o]) + 6 + 20 * r2, 8,
                    Palette(12));
  }
}

// ZAN: an aura around the attacker, its figure inverted inside the disc.
void Aura(GameState& s, Surfaces& v) {
  const int P = s.P;
  const float cx = static_cast<float>(s.X[P] + 32), cy = static_cast<float>(s.Y[P] + 32);
  v.Main.FillCircle(cx, cy, 31, Palette(9));
  v.Main.FillCircle(cx, cy, 30, Palette(11));
  InvertFigure(s, v, P);
}

}  // namespace

void DrawSpark(GameState& s, Surface& Main) {
  Main.FillColor = Palette(15);
  Main.FillCircle(static_cast<float>(s.X[s.P] + 32), static_cast<float>(s.Y[s.P] + 16), 12, Palette(12));
  s.SparkOn[s.P] = 0;
}

void DrawSpecial(GameState& s, Surfaces& v, Random& rnd, int c) {
  s.Other = static_cast<Int>(1 - s.P);
  v.Main.FillColor = Palette(15);
  if (c == Kotethu) {
    WhiteFlash(s, v);
  } else if (c == Myu) {
    Flurry(s, v.Main, rnd);
  } else if (c == Zan) {
    Aura(s, v);
  }
  // P may be 2 by now; the attacker is the one that is not Other.
  s.SpecialOn[1 - s.Other] = 0;
}

}  // namespace knl
