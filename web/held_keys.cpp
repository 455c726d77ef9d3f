/*
 * Passes key codes 1 to 255 to the game's handlers and remembers which are down, so ReleaseAll
 * sends one key-up for each.
 */
#include "web/held_keys.h"

#include "engine/keyboard.h"

namespace knl::web {

void HeldKeys::Press(GameState& s, int code) {
  if (code <= 0 || code >= kCodes) return;
  held_[code] = true;
  KeyDown(s, code);
}

void HeldKeys::Release(GameState& s, int code) {
  if (code <= 0 || code >= kCodes) return;
  held_[code] = false;
  KeyUp(s, code);
}

void HeldKeys::ReleaseAll(GameState& s) {
  for (int code = 1; code < kCodes; ++code) {
    if (held_[code]) Release(s, code);
  }
}

}  // namespace knl::web
