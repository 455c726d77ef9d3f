// The game keys a shell counts as held, on their way to the game's key
// handlers, so that the shell can let them all go when it loses the keyboard:
// a key released while the keyboard is elsewhere never sends its key-up.
// The key route keeps the keyboard's keys here; the pads hold their own.
#pragma once

#include <vector>

namespace knl {

class HeldKeys {
 public:
  // Counts the key as held. True when the shell passes it on to the game's
  // key-down handler: every key-down, a held key's repeats too, as on the
  // platform the rules were written for.
  bool Press(int code);
  // True when the shell passes it on to the key-up handler: also for a key not
  // counted as held, such as one pressed before the shell had the keyboard.
  bool Release(int code);
  bool IsHeld(int code) const;
  // The held codes in the order they went down; afterwards none is held and
  // the shell gives each its key-up.
  std::vector<int> TakeAll();

  // Virtual-key codes are 1..254; the game's handlers keep only 16 bits of a
  // code, so anything else from a shell is dropped rather than misread.
  static bool IsKeyCode(int code) { return code > 0 && code < 256; }

 private:
  std::vector<int> codes_;
};

}  // namespace knl
