// What one player does between two ticks: the key presses and releases
// delivered before a tick, in order. Each side of a networked bout sends its
// own player's and runs every tick on both.
#pragma once

#include <cstdint>

#include "engine/state.h"

namespace knl::net {

// Six keys pressed and released twice over is more than a tick ever sees;
// further events wait for the next tick.
inline constexpr int kMaxKeysPerTick = 24;

struct KeyChange {
  std::uint8_t code;  // Windows virtual-key code of one of the player's six keys
  bool down;
};

struct TickInput {
  std::uint8_t count = 0;
  KeyChange keys[kMaxKeysPerTick] = {};

  bool Add(int code, bool down);
  bool Empty() const { return count == 0; }
};

// Runs the game's key-down or key-up handler for each event, in order.
void Deliver(const TickInput& in, GameState& s);

bool operator==(const TickInput& a, const TickInput& b);
inline bool operator!=(const TickInput& a, const TickInput& b) {
  return !(a == b);
}

// Either key set of one keyboard drives the player its side plays: the code of
// the same game key in `player`'s set, or 0 when `code` is no game key.
int KeyForPlayer(int code, int player);
// Whether `code` is one of the six keys of `player`.
bool IsPlayerKey(int code, int player);

}  // namespace knl::net
