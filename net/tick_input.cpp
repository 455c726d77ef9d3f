#include "net/tick_input.h"

#include "engine/keyboard.h"

namespace knl::net {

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
  int owner = 0, place = 0;
  if (player < 0 || player >= kFighters || !FindGameKey(code, &owner, &place)) return 0;
  return kGameKeys[player][place];
}

bool IsPlayerKey(int code, int player) {
  return KeyForPlayer(code, player) == code && code != 0;
}

}  // namespace knl::net
