#include "engine/game.h"

namespace knl {

Game::Game(Random& random, Shell& shell_services) : rnd(random), shell(shell_services) {
  v.Main.SetPresentHook([this] { shell.Present(); });
}

void Game::SetTimer1(bool on) {
  controls.Timer1 = on;
  shell.Sync(controls);
}

void Game::SetTimer2(bool on) {
  controls.Timer2 = on;
  shell.Sync(controls);
}

void Game::SetSettingMenus(bool enabled) {
  controls.begin = controls.setc = controls.setp1 = controls.setp2 = enabled;
  shell.Sync(controls);
}

}  // namespace knl
