// A networked run of the simulator: this side hosts or joins, plays its own
// player from its key script, and traces the ticks both sides agree on.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "net/clock.h"
#include "net/relay_protocol.h"
#include "net/session.h"
#include "net/transport.h"
#include "run/options.h"
#include "tools/sim/simulator.h"

namespace knl::sim {

// Plays the run; status lines go to `status`, the trace or summary to `out`.
// Returns kExitOk, kExitFailed (the other side lost, a desync, a broken
// invariant) or kExitBadInput (no connection, a bad sheet or script), with a
// one-line reason in *error.
int RunNetworked(const Options& options, std::ostream& out, std::ostream& status, Summary* summary,
                 std::string* error);

// One side of a networked run, stepped by its caller: the programs step it on
// the ENet link and the wall clock, the tests on a link in memory and a
// simulated clock, both sides in one thread.
class NetSide {
 public:
  // On `transport` (a room's, whose other side is at `where`) and the wall
  // clock; on a new ENet link when none is given.
  NetSide(const Options& options, std::ostream& out, std::ostream& status, Summary* summary,
          std::unique_ptr<net::Transport> transport = nullptr, const net::PeerAddress& where = {});
  NetSide(const Options& options, std::ostream& out, std::ostream& status, Summary* summary,
          net::Transport& transport, const net::Clock& clock);
  ~NetSide();

  // Reads the key script, draws the host's stage and opens the link; false
  // with the exit status in *code and a reason in *error.
  bool Start(int* code, std::string* error);
  // Runs the session for up to `wait_ms` and then the host's own run: its
  // selection screens, bout starts and the end of the run.
  void Step(int wait_ms);
  bool Done() const;
  // When this side next has something to do if no message comes.
  std::uint64_t WakeAtMs() const;
  // Writes the summary and returns the exit status, with a reason in *error.
  int Finish(std::string* error);
  const net::Session& Session() const;

  class Events;

 private:
  std::unique_ptr<Events> events_;
};

}  // namespace knl::sim
