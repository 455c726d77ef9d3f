// The keys the page counts as held, so that all of them can be let go at once
// when the page loses the keyboard.
#pragma once

#include <bitset>

#include "engine/state.h"

namespace knl::web {

class HeldKeys {
 public:
  // Every key-down runs the game's key-down handler, a held key's repeats too,
  // as on the platform the rules were written for.
  void Press(GameState& s, int code);
  void Release(GameState& s, int code);
  // Each key still held gets its key-up through the game's handler.
  void ReleaseAll(GameState& s);
  bool Held(int code) const { return code >= 0 && code < kCodes && held_[code]; }

 private:
  static constexpr int kCodes = 256;
  std::bitset<kCodes> held_;
};

}  // namespace knl::web
