// Keeps a networked bout as a replay from the session's events: a tick's keys
// count once both sides agree on it, Player 1's before Player 2's, and the
// bout's final state is the game's once its last tick is agreed on. Each
// side of a bout keeps the same replay.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/game.h"
#include "net/tick_input.h"
#include "replay/recorder.h"

namespace knl::replay {

class SessionRecorder {
 public:
  // Told of the bout as its ticks are agreed on: spectators watch it so.
  class Listener {
   public:
    virtual ~Listener() = default;
    virtual void Started(const Replay& start) = 0;
    virtual void Ticked(std::uint32_t tick, const std::vector<Event>& keys) = 0;
    virtual void Ended(std::uint32_t ticks, std::uint64_t final_sum) = 0;
  };
  void Listen(Listener* listener) { listener_ = listener; }

  // The session's events, with what the game and its generator stand at.
  void BoutStarting(const Game& g, std::uint64_t random_state, std::uint64_t seed, std::int64_t first_tick);
  void BoutStarted(const Game& g, std::uint32_t bout, std::uint32_t select_ticks);
  // The tick's inputs from its latest run; a later run replaces them.
  void AfterTick(std::int64_t tick, const net::TickInput& p1, const net::TickInput& p2);
  // `tick` is agreed on and the game has run up to `last_run`. True when it
  // was the bout's last and the replay is kept.
  bool Confirmed(const Game& g, std::uint64_t random_state, std::int64_t tick, std::int64_t last_run);
  // The bout is over; one cut off at a tick limit is kept when its last
  // confirmed tick is the game's state. True when a replay was kept here.
  bool BoutOver(const Game& g, std::uint64_t random_state, std::int64_t confirmed, std::int64_t last_run);

  bool HasLast() const { return recorder_.HasLast(); }
  const Replay& Last() const { return recorder_.Last(); }
  // Why the last bout could not be kept, or "".
  const std::string& Failure() const { return failure_; }

 private:
  Recorder recorder_;
  std::map<std::int64_t, std::vector<Event>> inputs_;  // by the run's tick; Event::tick unused
  std::string failure_;
  Listener* listener_ = nullptr;
};

}  // namespace knl::replay
