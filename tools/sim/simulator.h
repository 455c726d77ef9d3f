// A whole run of the game without a window: start-up, selection screen,
// menu settings and matches, driven only through the game's own handlers.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "engine/state.h"
#include "run/key_script.h"
#include "run/options.h"

namespace knl::sim {

using run::KeyEvent;
using run::Options;
using run::Output;

// Exit statuses of a run.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;    // a broken invariant, a frame that could not be written
inline constexpr int kExitBadInput = 2;  // an unreadable sheet or key script, a bad argument

struct Summary {
  std::int64_t matches = 0;
  std::int64_t results[4] = {};  // by Over: 0 unfinished, 1 Player 2 won, 2 Player 1 won, 3 draw
  std::int64_t ticks = 0;
  double wall_seconds = 0;
};

// Plays the run the options describe, writing messages, the trace or the
// summary to `out`. Returns an exit status; when it is not kExitOk, *error
// holds a one-line reason.
int RunSimulation(const Options& options, std::ostream& out, Summary* summary, std::string* error);

// Counts a finished match's result and writes its end: the trace's end line,
// or the result message in a normal run.
void RecordMatchEnd(const Options& options, std::int64_t match, const GameState& s,
                    const std::string& message, std::ostream& out, Summary* summary);

// A networked tick carries at most 24 key events of a player: a script with
// more in one tick is refused, offline too, so every run gets the same
// events. `networked`: every game key counts for this side's one player.
bool CheckKeysPerTick(const std::vector<KeyEvent>& events, bool networked, const std::string& file,
                      std::string* error);

// "matches=3 p1_wins=2 p2_wins=1 draws=0 unfinished=0 ticks=1234 wall_s=0.0123 us_per_tick=9.97"
std::string SummaryLine(const Summary& summary);

}  // namespace knl::sim
