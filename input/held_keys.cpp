#include "input/held_keys.h"

#include <algorithm>

namespace knl {

bool HeldKeys::Press(int code) {
  if (!IsKeyCode(code)) return false;
  if (!IsHeld(code)) codes_.push_back(code);
  return true;
}

bool HeldKeys::Release(int code) {
  if (!IsKeyCode(code)) return false;
  codes_.erase(std::remove(codes_.begin(), codes_.end(), code), codes_.end());
  return true;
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
