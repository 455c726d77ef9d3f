#include "engine/compositor.h"

#include "engine/numeric.h"

namespace knl {
namespace {

// The wall shadow: the distance from the centre line and the height shrunk to
// four fifths, so it falls on the wall behind the fighter.
Int ShadowXOf(int x) {
  return RoundInt(288 + (x - 288) * 0.8);
}
Int ShadowYOf(int y) {
  return RoundInt(y * 0.8);
}

int SheetX(const GameState& s) {
  return kCell * s.Pose[s.P];
}
int ImageRowY(const GameState& s) {
  return 2 * kCell * s.Chara[s.P];
}
int MaskRowY(const GameState& s) {
  return ImageRowY(s) + kCell;
}

}  // namespace

void DrawFighters(GameState& s, Surfaces& v) {
  // Both old images go before anything new is drawn, so one fighter's wipe
  // never cuts into the other's new image.
  for (s.P = 0; s.P <= 1; ++s.P) {
    BitBlt(v.Main, s.ShadowX[s.P], s.ShadowY[s.P], kCell, kCell, v.Back, s.ShadowX[s.P], s.ShadowY[s.P],
           SRCCOPY);
    BitBlt(v.Main, s.X[s.P], s.Y[s.P], kCell, kCell, v.Back, s.X[s.P], s.Y[s.P], SRCCOPY);
  }
  // Move, turn the pose into a sheet column by facing, and cast the shadow.
  for (s.P = 0; s.P <= 1; ++s.P) {
    s.X[s.P] = ToInt(s.X[s.P] + s.Dx[s.P]);
    s.Y[s.P] = ToInt(s.Y[s.P] + s.Dy[s.P]);
    s.Pose[s.P] = s.Face[s.P] < 0 ? Mod(s.Pose[s.P] + 15, 30) : Mod(s.Pose[s.P], 30);
    s.ShadowX[s.P] = ShadowXOf(s.X[s.P]);
    s.ShadowY[s.P] = ShadowYOf(s.Y[s.P]);
    BitBlt(v.Main, s.ShadowX[s.P], s.ShadowY[s.P], kCell, kCell, v.Chra, SheetX(s), MaskRowY(s), SRCAND);
  }
  // Sprites over both shadows; fighter 1 is drawn over fighter 0.
  for (s.P = 0; s.P <= 1; ++s.P) {
    BitBlt(v.Main, s.X[s.P], s.Y[s.P], kCell, kCell, v.Chra, SheetX(s), MaskRowY(s), SRCAND);
    BitBlt(v.Main, s.X[s.P], s.Y[s.P], kCell, kCell, v.Chra, SheetX(s), ImageRowY(s), SRCINVERT);
  }
}

}  // namespace knl
