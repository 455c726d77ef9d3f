// A replay file played on the page: it borrows the game for the bout it
// keeps, with pause, single steps and double speed, and gives the game its
// own stage, settings and wins back at the end. The page's canvas after each
// of its ticks is the simulator's frame of that tick.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/game.h"
#include "engine/random.h"
#include "net/state_vars.h"
#include "replay/player.h"

namespace knl::web {

class ReplayWatch;

// The address's `replay` (the address of a .knlr file) with its `stop` (the
// replay's tick after which it pauses). False when there is no `replay`; true
// otherwise, with *error empty or the one-line reason a value is bad.
bool ConfigureReplayFile(const std::vector<std::pair<std::string, std::string>>& parameters,
                         std::string* address, ReplayWatch* watch, std::string* error);

class ReplayWatch {
 public:
  // The keys of a replay that plays: Space, period, Tab, Esc (or F2).
  enum class Key { Pause = 1, Step = 2, Fast = 3, Back = 4 };

  ReplayWatch(Game& g, SplitMixRandom& random, std::string sheet_file)
      : g_(g), random_(random), sheet_file_(std::move(sheet_file)) {}

  // Plays the replay file `file` on the selection screen: "" once it plays,
  // else the one-line reason it cannot, and nothing has changed.
  std::string Play(const std::string& file);
  bool Playing() const { return player_.has_value(); }
  // The seed the game's own stage was drawn from, to draw it again after a replay.
  void StageSeed(std::uint64_t seed) { own_seed_ = seed; }
  bool Paused() const { return paused_; }
  bool Fast() const { return fast_; }
  // The replay pauses after its tick `tick` (0: never), for the page's tests.
  void StopAfter(std::uint32_t tick) { stop_after_ = tick; }

  // Timer1 while the replay plays: its next tick, unless paused. True when one ran.
  bool Timer1();
  // A replay key; false when none plays.
  bool Press(Key key, bool down);
  // Back to the game's own selection screen.
  void Stop();

 private:
  void Tick();

  Game& g_;
  SplitMixRandom& random_;
  std::string sheet_file_;
  std::optional<replay::Player> player_;
  std::uint32_t tick_ = 0;
  std::uint32_t stop_after_ = 0;
  bool paused_ = false;
  bool fast_ = false;
  bool borrowed_ = false;
  net::StateVars own_vars_;
  std::uint64_t own_random_ = 0;
  std::uint64_t own_seed_ = 0;
};

}  // namespace knl::web
