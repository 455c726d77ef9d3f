// The sync layer of a networked bout: the game runs on at once with a
// guessed input for the other side (no key events) and, when the real input
// differs, goes back to the snapshot before the first wrong tick and runs the
// ticks again. A snapshot is the game state, the random generator and the
// screen; each is kept with the guesses its tick ran on, under the tick's own
// number, so a slot reused by a later tick is never taken for an older one.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/game.h"
#include "engine/random.h"
#include "net/input_queue.h"
#include "net/tick_input.h"

namespace knl::net {

// At most this many ticks run on a guess (560 ms); beyond that the tick waits.
inline constexpr int kMaxPrediction = 8;

struct Snapshot {
  std::int64_t tick = -1;  // taken just before this tick ran
  GameState s{};
  std::uint64_t random = 0;
  Surface main;
};

class Rollback {
 public:
  // Runs one tick of the game on both players' inputs; `replay` when it is
  // a tick run again after a correction.
  using TickRunner =
      std::function<void(std::int64_t tick, const TickInput& p1, const TickInput& p2, bool replay)>;

  Rollback(Game& g, SplitMixRandom& generator, TickRunner run);

  InputLog& Inputs() { return inputs_; }
  const InputLog& Inputs() const { return inputs_; }

  // A bout begins: its first tick is `next`, everything before it settled.
  void StartBout(std::int64_t next);
  std::int64_t Next() const { return next_; }
  // The last tick both inputs of which, and of all before it, are known and
  // were the ones it ran on.
  std::int64_t Confirmed() const;
  // Whether the next tick may run: the guess would not grow beyond its limit.
  bool CanRun(int remote_player) const;
  // Takes the snapshot and runs the next tick on the known inputs, guessing
  // the missing ones.
  void RunNext();
  // Goes back to the first tick run on a wrong guess and runs up to now
  // again with presents held back. Returns the ticks run again.
  int Correct();
  // Goes back `ticks` ticks and runs them again on the inputs they had (the
  // sync test). Returns false when no snapshot reaches that far.
  bool Replay(int ticks);
  // The snapshot taken before `tick`, if it is still kept.
  const Snapshot* Before(std::int64_t tick) const;

  // Twice the guesses' reach, and room for the input delay: a tick that may
  // still be corrected always has its snapshot.
  static constexpr int kSnapshots = 16;
  static_assert(kSnapshots > kMaxPrediction + 1, "a correctable tick must keep its snapshot");

 private:
  // Stops the bout after its last run tick; later ticks are forgotten.
  void Truncate(std::int64_t next);

  struct Frame {
    Snapshot snap;
    bool guessed[2] = {false, false};  // what the tick ran on for each player was a guess
  };

  Frame& FrameOf(std::int64_t tick);
  const Frame* RunFrame(std::int64_t tick) const;
  bool RanOnWrongGuess(std::int64_t tick) const;
  void Forget(std::int64_t from);
  void Save(std::int64_t tick);
  void Restore(const Snapshot& snap);
  // Runs ticks from..next_-1 again; stops early at a tick that ends the bout.
  int RunAgain(std::int64_t from);
  void RunOne(std::int64_t tick, bool replay);

  Game& g_;
  SplitMixRandom& generator_;
  TickRunner run_;
  InputLog inputs_;
  Frame frames_[kSnapshots];
  std::int64_t next_ = 1;
  std::int64_t bout_first_ = 1;
};

}  // namespace knl::net
