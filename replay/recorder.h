// Keeps the bout that is being played as a replay: its start, every key
// delivered to it, and its final state. Each shell feeds it from the same
// places the game's own handlers run.
#pragma once

#include <cstdint>
#include <string>

#include "engine/game.h"
#include "replay/replay.h"

namespace knl::replay {

class Recorder {
 public:
  // Just before `begin` starts bout `bout`, whose first fight tick is the
  // run's `first_tick`: the game as it stands and its generator, the seed of
  // the stage, and the selection ticks the run had before it.
  void Begin(const Game& g, std::uint64_t random_state, std::uint64_t seed, std::uint32_t bout,
             std::uint64_t first_tick, std::uint32_t select_ticks);
  // The bout's number and the selection ticks, when they are known only once it began.
  void Number(std::uint32_t bout, std::uint32_t select_ticks) {
    current_.bout = bout;
    current_.select_ticks = select_ticks;
  }
  // Just after `begin`: the screen's pen as the bout's first tick finds it.
  void Begun(const Game& g);
  // A key delivered before the run's fight tick `tick`.
  void Key(std::int64_t tick, int code, bool down);
  // The run's fight tick `tick` was the bout's last: the final state, before
  // the match end. True when the bout could be kept; otherwise *error says why.
  bool End(const Game& g, std::uint64_t random_state, std::int64_t tick, std::string* error);
  // A bout left without an end (cut off, disconnected) is not kept.
  void Drop() { recording_ = false; }

  bool Recording() const { return recording_; }
  // The last bout that ended, and whether there is one.
  const Replay& Last() const { return last_; }
  bool HasLast() const { return has_last_; }
  // The bout being kept, as far as it has come.
  const Replay& Current() const { return current_; }

 private:
  Replay current_;
  Replay last_;
  bool recording_ = false;
  bool has_last_ = false;
  std::string broken_;  // why the current bout cannot be kept
};

}  // namespace knl::replay
