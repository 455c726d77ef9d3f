#include "tools/sim/net_pair.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "net/clock.h"
#include "tools/sim/net_run.h"
#include "tools/sim/simulator.h"

namespace knl::sim {

std::string WriteKeyScript(const std::vector<KeyEvent>& events) {
  static int count = 0;
  const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                     ("knl-keys-" + std::to_string(getpid()) + "-" + std::to_string(++count));
  std::ofstream out(file);
  for (const KeyEvent& e : events) out << e.tick << (e.down ? " down " : " up ") << e.code << '\n';
  return file.string();
}

namespace {

// A script file that goes away with the run.
struct ScriptFile {
  explicit ScriptFile(const std::vector<KeyEvent>& events) : name(WriteKeyScript(events)) {}
  ~ScriptFile() {
    std::error_code ec;
    std::filesystem::remove(name, ec);
  }
  std::string name;
};

}  // namespace

NetPairResult PlayNetPair(const NetPairRun& run) {
  NetPairResult r;
  ScriptFile host_script(run.host_keys);
  ScriptFile guest_script(run.guest_keys);
  Options ho = run.host;
  ho.net = Options::Net::Host;
  ho.keys_file = host_script.name;
  ho.output = Output::Trace;
  Options go = run.guest;
  go.net = Options::Net::Join;
  go.net_address = "127.0.0.1";
  go.net_port = net::kDefaultPort;
  go.keys_file = guest_script.name;
  go.output = Output::Trace;

  net::SimClock clock(kPairStartMs);
  net::MemoryLinkPair link(clock, run.host_to_guest, run.guest_to_host);
  std::ostringstream host_out, guest_out, host_status, guest_status;
  Summary host_summary, guest_summary;
  NetSide host(ho, host_out, host_status, &host_summary, link.Host(), clock);
  NetSide guest(go, guest_out, guest_status, &guest_summary, link.Guest(), clock);
  int code = 0;
  if (!host.Start(&code, &r.host_error) || !guest.Start(&code, &r.guest_error)) {
    r.why = "a side did not start: " + r.host_error + r.guest_error;
    return r;
  }
  NetSide* sides[2] = {&host, &guest};
  int idle_rounds = 0;
  std::uint64_t done_at = 0;
  while (!(host.Done() && guest.Done())) {
    const std::uint64_t now = clock.NowMs();
    if (now > kPairStartMs + run.limit_ms) {
      r.why = "still running after " + std::to_string(run.limit_ms / 1000) + " s of simulated time";
      break;
    }
    std::uint64_t next = UINT64_MAX;
    for (int i = 0; i < 2; ++i) {
      const bool frozen = run.frozen_side == i && now >= run.frozen_from_ms && now < run.frozen_to_ms;
      if (frozen) {
        next = std::min(next, run.frozen_to_ms);
        continue;
      }
      next = std::min(next, link.NextArrivalMs(i));
      if (sides[i]->Done()) continue;
      sides[i]->Step(0);
      if (!sides[i]->Done()) {
        next = std::min(next, sides[i]->WakeAtMs());
      } else {
        (i == 0 ? r.host_end_ms : r.guest_end_ms) = clock.NowMs() - kPairStartMs;
      }
    }
    if (next <= now) {
      // Something falls due now: fine once or twice, never for long.
      if (++idle_rounds > 100) {
        r.spun = true;
        r.why = "a side spins at " + std::to_string(now - kPairStartMs) + " ms";
        break;
      }
      continue;
    }
    idle_rounds = 0;
    if (next == UINT64_MAX) {
      if (host.Done() && guest.Done()) break;
      r.why = "both sides wait for nothing";
      break;
    }
    clock.AdvanceTo(next);
  }
  done_at = clock.NowMs();
  r.finished = host.Done() && guest.Done();
  r.elapsed_ms = done_at - kPairStartMs;
  for (const NetSide* side : sides) {
    r.stalled_ticks += side->Session().StalledTicks();
    r.longest_stall_ms = std::max(r.longest_stall_ms, side->Session().LongestStallMs());
  }
  r.ticks = host.Session().ConfirmedTick();
  if (r.finished) {
    r.host_code = host.Finish(&r.host_error);
    r.guest_code = guest.Finish(&r.guest_error);
  }
  r.host_trace = host_out.str();
  r.guest_trace = guest_out.str();
  r.host_status = host_status.str();
  r.guest_status = guest_status.str();
  return r;
}

std::string OfflineTrace(const Options& host, const Options& guest, const std::vector<KeyEvent>& host_keys,
                         const std::vector<KeyEvent>& guest_keys) {
  std::vector<KeyEvent> merged = host_keys;
  merged.insert(merged.end(), guest_keys.begin(), guest_keys.end());
  std::stable_sort(merged.begin(), merged.end(),
                   [](const KeyEvent& a, const KeyEvent& b) { return a.tick < b.tick; });
  ScriptFile script(merged);
  Options o = host;
  o.net = Options::Net::Off;
  o.p2 = guest.p2;
  o.keys_file = script.name;
  o.output = Output::Trace;
  std::ostringstream out;
  Summary summary;
  std::string error;
  if (RunSimulation(o, out, &summary, &error) != kExitOk) return "offline run failed: " + error;
  return out.str();
}

}  // namespace knl::sim
