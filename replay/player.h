// Plays a replay on a game: start-up from the replay's seed, the bout from
// its recorded start, each tick's keys, and the check of its final state.
// The shell runs the ticks at its own pace, as it does for a bout played live.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/game.h"
#include "engine/random.h"
#include "replay/replay.h"

namespace knl::replay {

class Player {
 public:
  explicit Player(Replay replay) : r_(std::move(replay)) {}

  const Replay& Recorded() const { return r_; }
  // Start-up must draw the stage from this seed, in a fresh generator.
  std::uint64_t Seed() const { return r_.seed; }
  std::uint32_t Ticks() const { return r_.ticks; }

  // After start-up: the stage and the sheet must be the recorded ones.
  bool CheckStage(const Game& g, std::string* error) const;
  // The game takes the recorded settings and state, and `begin` starts the bout.
  void Begin(Game& g, SplitMixRandom& generator);
  // Delivers the keys due before the bout's tick `tick` (1..Ticks()), in their
  // order; *delivered, when given, gets them.
  void DeliverKeys(Game& g, std::uint32_t tick, std::vector<Event>* delivered = nullptr);

  enum class Step { Going, Done, Differs };
  // After the bout's tick `tick`, before any match end: Going on, Done at the
  // recorded end, or Differs (with *error) when the game has left the record.
  Step AfterTick(const Game& g, std::uint32_t tick, std::uint64_t random_state, std::string* error) const;

 private:
  std::string Differs() const;

  Replay r_;
  std::size_t next_ = 0;
};

// Plays the whole replay without showing it, on the sprite sheet `sheet_file`:
// true when it plays back as recorded; otherwise *error says why in one line.
bool Verify(const Replay& replay, const std::string& sheet_file, std::string* error);

}  // namespace knl::replay
