#include "engine/hits.h"

#include "engine/numeric.h"

namespace knl {
namespace {

// The victim takes up a hurt action from the next tick on, turned toward the attacker.
void Strike(GameState& s, int victim, Action hurt) {
  s.Act[victim] = hurt;
  s.ActFrame[victim] = 0;
  s.Face[victim] = s.Toward[victim];
}

}  // namespace

void ResolveHits(GameState& s, Surface& Main) {
  for (s.P = 0; s.P <= 1; ++s.P) {
    s.HitPose = Mod(s.Pose[s.P], 15);
    s.Other = ToInt(1 - s.P);
    const int o = s.Other;
    // Getting up, hurt, lying and the special strike cannot be touched.
    if (Mod(s.Pose[o], 15) > 10) continue;

    // Walking away from the side it faces while the attacker shows an attack pose guards.
    if (3 - 2 * s.Act[o] == s.Face[o] && s.HitPose > 5) {
      s.Pose[o] = 10;
      s.Dx[o] = 0;
    } else {
      if (s.HitPose == 7 && s.Dist < 40) {
        Strike(s, o, Hurt);
        s.SparkOn[o] = 1;
      }
      if (s.HitPose == 8 && s.Dist < 48) {
        Strike(s, o, Knockback);
        s.SparkOn[o] = 1;
      }
      if (s.HitPose == 14 && s.Dist < 96) {
        Strike(s, o, Knockback);
        LoseLife(s, Main);  // the special costs its attacker one cell
      }
    }

    // A throw grips guarded or not.
    if (s.HitPose == 6 && s.Dist < 40 && s.Act[s.P] == Throw && s.Face[s.P] != s.Face[o]) {
      s.Act[o] = Thrown;
      s.ActFrame[o] = 0;
    }
    if (s.HitPose == 14 && s.Dist < 96) s.SpecialOn[s.P] = 1;
  }
}

void TakeDamage(GameState& s, Surface& Main) {
  const int P = s.P;
  if (s.ActFrame[P] + 2 == s.ActLen[s.Act[P]]) {
    // The lower the life before this loss, the longer the fighter lies.
    s.Act[P] = Down;
    s.ActFrame[P] = ToInt(7 - s.ActFrame[P] - IntDiv(30 - s.Life[P], 10));
  }
  LoseLife(s, Main);
  // A knocked-out fighter holds its lying frame: the frame step adds the one back.
  if (s.Act[P] == Down && s.Life[P] == 1) --s.ActFrame[P];
}

void LoseLife(GameState& s, Surface& Main) {
  const int P = s.P;
  s.Life[P] = ToInt(s.Life[P] + Truth(s.Life[P] > 1));
  const int x = 320 + (s.Life[P] + P) * (8 - 16 * P);
  Main.DrawLine({static_cast<float>(x), 384}, {7, 15}, To::Relative, Shape::FilledBox, Palette(0));
}

void KnockOutTest(GameState& s) {
  const int P = s.P;
  if (Mod(s.Pose[P], 15) == 13 && s.Life[P] == 1 && (s.Act[1 - P] < Kick || s.Life[1 - P] == 1)) {
    s.Over = ToInt(s.Over + P + 1);
  }
}

}  // namespace knl
