// A simulator run played again on the page: the address carries the run's
// options, and the page plays the same selection ticks, settings, keys and
// fight ticks at the timers' own pace, so its screen after any fight tick is
// the simulator's frame of that tick.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/game.h"
#include "run/key_script.h"
#include "run/options.h"

namespace knl::web {

using Parameters = std::vector<std::pair<std::string, std::string>>;

// The page's address parameters as the simulator's options: seed, p1, p2,
// cpu, select-ticks, keys (the address of a key script) and stop (the fight
// tick after which Timer1 stops, the simulator's --ticks). Other parameters
// are left to the page. *active tells whether any of them was given. On a bad
// value returns false with the simulator's one-line reason.
bool ParseReplay(const Parameters& parameters, run::Options* options, bool* active, std::string* error);

class Replay {
 public:
  explicit Replay(const run::Options& options) : o_(options) {}

  std::uint64_t Seed() const { return o_.seed; }
  const run::Options& Settings() const { return o_; }
  const std::string& KeysAddress() const { return o_.keys_file; }
  bool SetKeyScript(std::string_view text, std::string* error);

  // After start-up and after each Timer2 tick: once the selection ticks are
  // done, the menus take the run's settings and true says the bout begins now.
  bool AfterStartup(Game& g) { return BeginWhenDue(g); }
  bool AfterSelectTick(Game& g);
  // Before fight tick `tick` (counted from 1): that tick's scripted keys, each
  // also added to *delivered.
  void BeforeFightTick(Game& g, std::int64_t tick, std::vector<run::KeyEvent>* delivered);
  // The scripted keys of tick `tick`, each once, in the script's order; the
  // ticks must come in order.
  void KeysFor(std::int64_t tick, std::vector<run::KeyEvent>* keys);
  // After fight tick `tick`: the fight timer stops once the run's ticks are done.
  void AfterFightTick(Game& g, std::int64_t tick);
  // The run's one bout was played online: it does not begin again offline.
  void PlayedOnline() { begun_ = true; }

 private:
  bool BeginWhenDue(Game& g);

  run::Options o_;
  std::vector<run::KeyEvent> keys_;
  std::size_t next_key_ = 0;
  int select_ticks_ = 0;
  bool begun_ = false;
};

}  // namespace knl::web
