// A spectator of a networked run: it plays each bout the host sends as the
// players agree on its ticks, and its trace is the players' confirmed trace.
#pragma once

#include <ostream>
#include <string>

#include "run/options.h"
#include "tools/sim/simulator.h"

namespace knl::sim {

// Watches until the host closes; exit 2 when it cannot be reached, 1 when a
// bout went otherwise here than at the players' or the host went mid-bout.
int RunWatch(const Options& options, std::ostream& out, std::ostream& status, Summary* summary,
             std::string* error);

}  // namespace knl::sim
