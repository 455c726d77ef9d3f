#include "engine/keyboard.h"

#include "engine/numeric.h"

namespace knl {
namespace {

// The action the pressed key requests: one sum over the six keys, only the
// matching key contributing.
Int RequestOf(int p, int code) {
  const int* k = kGameKeys[p];
  return ToInt(-Truth(code == k[0]) - 2 * Truth(code == k[1]) - 3 * Truth(code == k[2]) -
               4 * Truth(code == k[3]) - 5 * Truth(code == k[4]) - 11 * Truth(code == k[5]));
}

// The request kept, or cleared when the code is one of the fighter's keys:
// six factors of -1 make +1, a matching key makes 0.
Int KeptAfterRelease(const GameState& s, int p, int code) {
  const int* k = kGameKeys[p];
  return ToInt(s.KeyAct[p] * Truth(code != k[0]) * Truth(code != k[1]) * Truth(code != k[2]) *
               Truth(code != k[3]) * Truth(code != k[4]) * Truth(code != k[5]));
}

}  // namespace

bool FindGameKey(int code, int* fighter, int* place) {
  for (int p = 0; p < kFighters; ++p) {
    for (int k = 0; k < kKeysPerFighter; ++k) {
      if (kGameKeys[p][k] != code) continue;
      *fighter = p;
      *place = k;
      return true;
    }
  }
  return false;
}

void KeyDown(GameState& s, int code) {
  s.KeyCode = ToInt(code);
  if (s.KeyCode > 96 && s.KeyCode < 104 && s.KeyCode != 99) {
    s.KeyAct[0] = RequestOf(0, s.KeyCode);
  } else if (s.KeyCode == 88 || (s.KeyCode > 66 && s.KeyCode < 72)) {
    s.KeyAct[1] = RequestOf(1, s.KeyCode);
  }
}

void KeyUp(GameState& s, int code) {
  s.KeyCode = ToInt(code);
  s.KeyAct[0] = KeptAfterRelease(s, 0, s.KeyCode);
  s.KeyAct[1] = KeptAfterRelease(s, 1, s.KeyCode);
}

}  // namespace knl
