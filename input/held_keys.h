// Which game keys a window counts as held, so that it can release them all
// when it loses the keyboard: a key let go while another window has the focus
// never sends its key-up to the game. A gamepad can keep its buttons here too.
#pragma once

#include <vector>

namespace knl {

class HeldKeys {
 public:
  void Press(int code);
  void Release(int code);
  bool IsHeld(int code) const;
  // The held codes in the order they went down; afterwards none is held.
  std::vector<int> TakeAll();

 private:
  std::vector<int> codes_;
};

}  // namespace knl
