// While a replay or a watched bout borrows the window, the player's own game
// waits here: the seed its stage was drawn from, its variables (settings and
// wins) and its generator, all given back when the window is returned.
#pragma once

#include <cstdint>

#include "net/state_vars.h"

namespace knl {

class FrmKNL;

class BorrowedGame {
 public:
  explicit BorrowedGame(FrmKNL& window) : window_(window) {}

  // Keeps the game as it is now, before another stage and bout take the window.
  void Borrow();
  // Gives the game back, its own stage redrawn; nothing when it was not borrowed.
  void GiveBack();
  bool Borrowed() const { return borrowed_; }

 private:
  FrmKNL& window_;
  net::StateVars own_vars_;
  std::uint64_t own_random_ = 0;
  std::uint64_t own_seed_ = 0;
  bool borrowed_ = false;
};

}  // namespace knl
