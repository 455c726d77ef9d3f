// A networked run of the simulator: this side hosts or joins, plays its own
// player from its key script, and traces the ticks both sides agree on.
#pragma once

#include <ostream>
#include <string>

#include "run/options.h"
#include "tools/sim/simulator.h"

namespace knl::sim {

// Plays the run; status lines go to `status`, the trace or summary to `out`.
// Returns kExitOk, kExitFailed (the other side lost, a desync, a broken
// invariant) or kExitBadInput (no connection, a bad sheet or script), with a
// one-line reason in *error.
int RunNetworked(const Options& options, std::ostream& out, std::ostream& status, Summary* summary,
                 std::string* error);

}  // namespace knl::sim
