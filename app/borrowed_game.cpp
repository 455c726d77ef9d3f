#include "app/borrowed_game.h"

#include <string>

#include "app/window.h"
#include "engine/menus.h"

namespace knl {

void BorrowedGame::Borrow() {
  own_vars_ = net::VarsOf(window_.Core().s);
  own_random_ = window_.Generator().State();
  own_seed_ = window_.Seed();
  borrowed_ = true;
}

void BorrowedGame::GiveBack() {
  if (!borrowed_) return;
  borrowed_ = false;
  Game& g = window_.Core();
  window_.Generator().SetState(own_seed_);
  std::string error;  // the stage drew from this seed once already
  window_.Restart(&error);
  net::ApplyVars(own_vars_, &g.s, &error);
  ClickCom(g, g.s.Cpu[0] + 2 * g.s.Cpu[1]);
  ClickPlayer1(g, g.s.Chara[0]);
  ClickPlayer2(g, g.s.Chara[1]);
  window_.Generator().SetState(own_random_);
}

}  // namespace knl
