#include "input/held_keys.h"

#include <algorithm>

namespace knl {

void HeldKeys::Press(int code) {
  if (!IsHeld(code)) codes_.push_back(code);
}

void HeldKeys::Release(int code) {
  codes_.erase(std::remove(codes_.begin(), codes_.end(), code), codes_.end());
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
