// What a player's side and a spectator of a networked run share in the
// simulator: the options and the two streams, the summary they fill, a game
// without a window on a random source whose draws the trace shows, and the
// way a run's status lines and its summary go out.
#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>

#include "engine/game.h"
#include "engine/random.h"
#include "run/options.h"
#include "tools/sim/headless_shell.h"
#include "tools/sim/simulator.h"
#include "trace/recording_random.h"

namespace knl::sim {

class HeadlessSide {
 protected:
  // The game's random source starts from `seed`; the stage is drawn later.
  HeadlessSide(const Options& options, std::ostream& out, std::ostream& status, Summary* summary,
               std::uint64_t seed);
  ~HeadlessSide() = default;
  HeadlessSide(const HeadlessSide&) = delete;
  HeadlessSide& operator=(const HeadlessSide&) = delete;

  // "karstenelumdra-sim: LINE" on the status stream.
  void StatusLine(const std::string& line);
  // The wall time the summary gives runs from StartClock to StopClock.
  void StartClock() { started_ = std::chrono::steady_clock::now(); }
  void StopClock();
  // The summary line on `out`, unless the trace stands in its place; then `out` is flushed.
  void PrintSummary();

  const Options& o_;
  std::ostream& out_;
  std::ostream& status_;
  Summary& summary_;
  SplitMixRandom source_;
  trace::RecordingRandom rnd_;
  HeadlessShell shell_;
  Game game_;

 private:
  std::chrono::steady_clock::time_point started_{};
};

}  // namespace knl::sim
