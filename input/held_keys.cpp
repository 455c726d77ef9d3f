#include "input/held_keys.h"

#include <algorithm>

#include "engine/keyboard.h"

namespace knl {

void HeldKeys::Press(GameState& s, int code) {
  if (!IsKeyCode(code)) return;
  if (!IsHeld(code)) codes_.push_back(code);
  KeyDown(s, code);
}

void HeldKeys::Release(GameState& s, int code) {
  if (!IsKeyCode(code)) return;
  codes_.erase(std::remove(codes_.begin(), codes_.end(), code), codes_.end());
  KeyUp(s, code);
}

bool HeldKeys::IsHeld(int code) const {
  return std::find(codes_.begin(), codes_.end(), code) != codes_.end();
}

std::vector<int> HeldKeys::TakeAll() {
  std::vector<int> held;
  held.swap(codes_);
  return held;
}

}  // namespace knl
