#include "net/tick_input.h"

#include "engine/keyboard.h"

namespace knl::net {
namespace {

// Each player's six keys, the same game key in the same column.
constexpr int kKeys[2][6] = {
    {vk::kNumpad4, vk::kNumpad6, vk::kNumpad1, vk::kNumpad2, vk::kNumpad5, vk::kNumpad7},
    {vk::kD, vk::kG, vk::kX, vk::kC, vk::kF, vk::kE},
};

int ColumnOf(int code) {
  for (const auto& keys : kKeys) {
    for (int k = 0; k < 6; ++k) {
      if (keys[k] == code) return k;
    }
  }
  return -1;
}

}  // namespace

bool TickInput::Add(int code, bool down) {
  if (count >= kMaxKeysPerTick || code < 0 || code > 255) return false;
  keys[count++] = KeyChange{static_cast<std::uint8_t>(code), down};
  return true;
}

void Deliver(const TickInput& in, GameState& s) {
  for (int i = 0; i < in.count; ++i) {
    if (in.keys[i].down) {
      KeyDown(s, in.keys[i].code);
    } else {
      KeyUp(s, in.keys[i].code);
    }
  }
}

bool operator==(const TickInput& a, const TickInput& b) {
  if (a.count != b.count) return false;
  for (int i = 0; i < a.count; ++i) {
    if (a.keys[i].code != b.keys[i].code || a.keys[i].down != b.keys[i].down) return false;
  }
  return true;
}

int KeyForPlayer(int code, int player) {
  const int column = ColumnOf(code);
  return column < 0 || player < 0 || player > 1 ? 0 : kKeys[player][column];
}

bool IsPlayerKey(int code, int player) {
  return KeyForPlayer(code, player) == code && code != 0;
}

}  // namespace knl::net
