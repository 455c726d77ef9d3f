// Two simulator sides playing a whole networked run in one thread, over a
// link in memory and on a simulated clock: no sockets, no real waiting. The
// clock moves on to whatever comes first, a side's own deadline or a message's
// arrival, so a side that spins (wants to act now and does nothing) is caught.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "net/memory_link.h"
#include "tools/sim/simulator.h"

namespace knl::sim {

struct NetPairRun {
  Options host;  // net, keys_file and output are set by the run
  Options guest;
  std::vector<KeyEvent> host_keys;   // in Player 1's codes
  std::vector<KeyEvent> guest_keys;  // in Player 2's codes
  net::MemoryConditions host_to_guest;
  net::MemoryConditions guest_to_host;
  // One side stops (is not run at all) over this span of simulated time.
  int frozen_side = -1;  // 0 the host, 1 the guest, -1 none
  std::uint64_t frozen_from_ms = 0;
  std::uint64_t frozen_to_ms = 0;
  std::uint64_t limit_ms = 3600 * 1000;  // simulated time before the run counts as frozen
};

struct NetPairResult {
  bool finished = false;  // both sides ended before the limit
  bool spun = false;      // a side kept wanting to act now without acting
  std::string why;        // what went wrong, for the failure message
  int host_code = -1;
  int guest_code = -1;
  std::string host_error, guest_error;
  std::string host_trace, guest_trace;
  std::string host_status, guest_status;
  std::uint64_t elapsed_ms = 0;   // simulated time from start to the end of both
  std::uint64_t host_end_ms = 0;  // when each side ended, from the start
  std::uint64_t guest_end_ms = 0;
  std::int64_t stalled_ticks = 0;
  std::uint64_t longest_stall_ms = 0;
  std::int64_t ticks = 0;  // fight ticks the host confirmed
};

// The simulated clock starts here.
inline constexpr std::uint64_t kPairStartMs = 1000;

NetPairResult PlayNetPair(const NetPairRun& run);

// The offline trace of both scripts merged (the host's events first within a tick).
std::string OfflineTrace(const Options& host, const Options& guest, const std::vector<KeyEvent>& host_keys,
                         const std::vector<KeyEvent>& guest_keys);

// Writes a key script; its name is unique in this process.
std::string WriteKeyScript(const std::vector<KeyEvent>& events);

}  // namespace knl::sim
