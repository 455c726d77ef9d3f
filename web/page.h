// The game as the web page runs it: start-up, the two timers, the keys and
// the menus, each a handler the page's script calls, and the replay of a
// simulator run when the address asks for one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/game.h"
#include "engine/random.h"
#include "web/held_keys.h"
#include "web/replay.h"

namespace knl::web {

// The menu items the page's menu bar clicks; `n` is the item's index in its array.
enum class Item { begin = 0, end = 1, com = 2, player1 = 3, player2 = 4 };

class Page {
 public:
  explicit Page(Shell& shell);

  // Reads the address's parameters; false with a one-line *error on a bad one.
  bool Configure(const Parameters& parameters, std::string* error);
  // The address of the replay's key script, or empty.
  std::string KeysAddress() const;
  bool SetKeyScript(std::string_view text, std::string* error);
  // Seeds the random source, from the clock unless a replay names the seed,
  // and starts the game from the sheet.
  bool Start(const std::string& sheet_file, std::string* error);

  void Timer1();
  void Timer2();
  void KeyDown(int code) { held_.Press(game_.s, code); }
  void KeyUp(int code) { held_.Release(game_.s, code); }
  // The page lost the keyboard: every held key is let go.
  void ReleaseAll() { held_.ReleaseAll(game_.s); }
  void Click(Item item, int n);

  // Fight ticks run so far.
  std::int64_t FightTicks() const { return fight_ticks_; }
  Game& Core() { return game_; }

 private:
  SplitMixRandom random_{0};
  Game game_;
  HeldKeys held_;
  std::unique_ptr<Replay> replay_;
  std::int64_t fight_ticks_ = 0;
  bool started_ = false;
};

}  // namespace knl::web
