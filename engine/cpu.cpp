#include "engine/cpu.h"

#include <cmath>

#include "engine/numeric.h"

namespace knl {
namespace {

// Attacks start from their first frame.
void StartAttack(GameState& s, Action a) {
  s.Act[s.P] = a;
  s.ActFrame[s.P] = 0;
}

}  // namespace

void CpuMove(GameState& s, Random& rnd) {
  const int P = s.P;
  if (s.ActFrame[P] <= s.CancelAt[s.Act[P]]) return;
  s.Face[P] = s.Dir;

  // Walk in on a distant opponent, and now and then on a near one. Walks keep
  // the frame index, so the walk cycle runs on.
  const float r1 = rnd.Rnd();
  if (s.Dist > 64 || 8 * r1 < 1) {
    s.Act[P] = RoundInt((3 + s.Dir) / 2.0);
    return;
  }

  // Back away from an attack, which guards. The opponent's pose is taken as it
  // stands, not reduced to its base pose.
  const float r2 = rnd.Rnd();
  if (s.Pose[1 - P] > 5 && 8 * r2 < s.GuardRate[P]) {
    s.Act[P] = RoundInt((3 - s.Dir) / 2.0);
    return;
  }

  // Otherwise a draw picks the step of the cascade to start from.
  const float r3 = rnd.Rnd();
  const int k = static_cast<int>(std::floor(5 * r3)) + 1;
  if (k <= 1 && s.Dist > 32) return StartAttack(s, Special);
  if (k <= 2 && s.Dist < 40) return StartAttack(s, Punch);
  if (k <= 3 && s.Dist < 40) return StartAttack(s, Throw);
  if (k <= 4 && s.Dist < 64) return StartAttack(s, Kick);
  s.Act[P] = Stand;  // the frame index runs on
}

}  // namespace knl
