// Whole networked runs on simulated time over links from perfect to awful:
// delay, jitter, loss, duplication, reordering, one-sided and asymmetric
// links, spikes of silence, two tick periods and every input delay, each for
// several seeds of keys and link. Every run must finish with both traces the
// same as the offline run of both scripts merged, never spin, wait for no
// tick when the round trip fits the guesses' reach, and take no longer than
// the link allows. Also the silence rules at their edges, the ending on a
// slow link and a side that was itself stopped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "engine/random.h"
#include "net/rollback.h"
#include "net/session.h"
#include "support/fixtures.h"
#include "tools/sim/net_pair.h"
#include "tools/sim/simulator.h"

namespace knl::sim {
namespace {

using test::FixtureSheetFile;

struct Way {
  int delay_ms = 0;
  int jitter_ms = 0;
  double loss = 0;
  double duplicate = 0;
  double reorder = 0;
};

struct LinkCase {
  std::string name;
  Way to_guest;
  Way to_host;
  int tick_ms = 10;
  int host_delay = 0;  // input delay in ticks
  int guest_delay = 0;
  int spike_ms = 0;  // the link silent both ways this long, once the bout is under way
  int cpu = 0;       // the host's `com` item: 1 lets the computer play Player 1 (bouts end sooner)
};

constexpr int kSeeds = 4;
// KNL_NET_TABLE_SEEDS=N plays more seeds for a soak by hand.
std::uint64_t Seeds() {
  const char* n = std::getenv("KNL_NET_TABLE_SEEDS");
  return n ? std::strtoull(n, nullptr, 10) : kSeeds;
}
constexpr std::int64_t kTicks = 300;
constexpr std::uint64_t kSpikeAtMs = 1500;  // after the start

// The guesses reach this far; the time sync and a tick's own wait take two periods.
bool RoundTripFits(const LinkCase& c) {
  const Way& a = c.to_guest;
  const Way& b = c.to_host;
  if (a.loss > 0 || b.loss > 0 || a.reorder > 0 || b.reorder > 0 || c.spike_ms > 0) return false;
  const int rtt = a.delay_ms + a.jitter_ms + b.delay_ms + b.jitter_ms;
  return rtt + 2 * c.tick_ms <= net::kMaxPrediction * c.tick_ms;
}

net::MemoryConditions Conditions(const Way& w, std::uint64_t seed, int spike_ms) {
  net::MemoryConditions m;
  m.link.delay_ms = w.delay_ms;
  m.link.jitter_ms = w.jitter_ms;
  m.link.loss = w.loss;
  m.link.seed = seed;
  m.duplicate = w.duplicate;
  m.reorder = w.reorder;
  if (spike_ms > 0) {
    const std::uint64_t from = kPairStartMs + kSpikeAtMs;
    m.silences.push_back({from, from + static_cast<std::uint64_t>(spike_ms)});
  }
  return m;
}

// Random presses and releases of one player's six keys, a few a second, with
// now and then a burst of many in one tick.
std::vector<KeyEvent> RandomKeys(std::uint64_t seed, int player) {
  static const int kCodes[2][6] = {{97, 98, 100, 101, 102, 103}, {67, 68, 69, 70, 71, 88}};
  SplitMixRandom rnd(seed);
  std::vector<KeyEvent> keys;
  for (std::int64_t t = 1; t <= kTicks; ++t) {
    const int events = rnd.Rnd() < 0.08f ? 1 : (rnd.Rnd() < 0.005f ? 24 : 0);
    for (int i = 0; i < events; ++i) {
      const int code = kCodes[player][static_cast<int>(rnd.Rnd() * 6) % 6];
      keys.push_back(KeyEvent{t, rnd.Rnd() < 0.6f, code});
    }
  }
  return keys;
}

NetPairRun RunOf(const LinkCase& c, std::uint64_t seed) {
  NetPairRun run;
  run.host.sheet = FixtureSheetFile();
  run.guest.sheet = FixtureSheetFile();
  run.host.seed = seed;
  run.host.p1 = static_cast<int>(seed % 3);
  run.host.cpu = c.cpu;
  run.host.matches = 3;
  run.host.ticks = kTicks;
  run.host.select_ticks = 2;
  run.host.tick_ms = c.tick_ms;
  run.host.input_delay = c.host_delay;
  run.guest.p2 = static_cast<int>((seed / 3) % 3);
  run.guest.tick_ms = c.tick_ms;
  run.guest.input_delay = c.guest_delay;
  run.host_keys = RandomKeys(seed * 7 + 1, 0);
  run.guest_keys = RandomKeys(seed * 7 + 2, 1);
  run.host_to_guest = Conditions(c.to_guest, seed * 2 + 11, c.spike_ms);
  run.guest_to_host = Conditions(c.to_host, seed * 2 + 12, c.spike_ms);
  return run;
}

// The fastest a run can go: every tick at its period, or, on a link whose
// round trip is longer than the guesses' reach, eight ticks per round trip.
double IdealMs(const LinkCase& c, std::int64_t ticks) {
  const Way& a = c.to_guest;
  const Way& b = c.to_host;
  const double rtt = a.delay_ms + b.delay_ms;
  const double per_tick = std::max<double>(c.tick_ms, rtt / net::kMaxPrediction);
  return static_cast<double>(ticks) * per_tick;
}

// Stated bound: the ideal time, half again for jitter, loss and the time
// sync's slowing, plus the spike and three seconds for the hand-shake, the
// bout starts and the goodbye.
constexpr double kSlowestFactor = 1.5;

void PrintTo(const LinkCase& c, std::ostream* os) {
  *os << c.name;
}

class NetTable : public testing::TestWithParam<LinkCase> {};

TEST_P(NetTable, EveryRunFinishesAsOffline) {
  const LinkCase& c = GetParam();
  for (std::uint64_t seed = 1; seed <= Seeds(); ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const NetPairRun run = RunOf(c, seed);
    const NetPairResult r = PlayNetPair(run);
    ASSERT_TRUE(r.finished) << r.why << "\nhost:\n" << r.host_status << "guest:\n" << r.guest_status;
    EXPECT_EQ(r.host_code, 0) << r.host_error;
    EXPECT_EQ(r.guest_code, 0) << r.guest_error;
    EXPECT_EQ(r.host_trace, r.guest_trace) << "the two sides' traces differ";
    EXPECT_EQ(r.host_trace, OfflineTrace(run.host, run.guest, run.host_keys, run.guest_keys))
        << "the networked trace differs from the offline run";
    if (RoundTripFits(c)) {
      EXPECT_EQ(r.stalled_ticks, 0) << "a tick waited, longest " << r.longest_stall_ms << " ms";
    }
    const double bound = kSlowestFactor * IdealMs(c, r.ticks) + c.spike_ms + 3000;
    EXPECT_LE(static_cast<double>(r.elapsed_ms), bound) << r.ticks << " ticks";
  }
}

std::vector<LinkCase> Cases() {
  std::vector<LinkCase> cases;
  const Way perfect{};
  auto both = [](int d, int j, double loss = 0) { return Way{d, j, loss, 0, 0}; };
  for (int tick : {10, 70}) {
    const std::string t = "_tick" + std::to_string(tick);
    cases.push_back({"Perfect" + t, perfect, perfect, tick});
    cases.push_back({"Lan" + t, both(2, 1), both(2, 1), tick});
    cases.push_back({"Delay20" + t, both(20, 0), both(20, 0), tick});
    cases.push_back({"Delay60Jitter20" + t, both(60, 20), both(60, 20), tick});
    cases.push_back({"Delay60Jitter40" + t, both(60, 40), both(60, 40), tick});
    cases.push_back({"Delay100Jitter5" + t, both(100, 5), both(100, 5), tick});
    cases.push_back({"Delay100Jitter40" + t, both(100, 40), both(100, 40), tick});
    cases.push_back({"Delay150Jitter30Loss10" + t, both(150, 30, 0.1), both(150, 30, 0.1), tick});
    cases.push_back({"Delay300Jitter100" + t, both(300, 100), both(300, 100), tick});
    cases.push_back({"Delay300Loss30" + t, both(300, 0, 0.3), both(300, 0, 0.3), tick});
    cases.push_back({"Loss30" + t, both(5, 2, 0.3), both(5, 2, 0.3), tick});
    cases.push_back({"Duplicated" + t, Way{30, 10, 0, 0.5, 0}, Way{30, 10, 0, 0.5, 0}, tick});
    cases.push_back({"Reordered" + t, Way{40, 5, 0, 0, 0.3}, Way{40, 5, 0, 0, 0.3}, tick});
    cases.push_back({"AllAtOnce" + t, Way{80, 40, 0.2, 0.2, 0.2}, Way{80, 40, 0.2, 0.2, 0.2}, tick});
    cases.push_back({"OnlyHostSendsBad" + t, both(150, 50, 0.2), perfect, tick});
    cases.push_back({"OnlyGuestSendsBad" + t, perfect, both(150, 50, 0.2), tick});
    cases.push_back({"Asymmetric" + t, both(10, 0), both(250, 60, 0.05), tick});
    for (int spike : {500, 2000, 4900}) {
      cases.push_back(
          {"Silent" + std::to_string(spike) + "ms" + t, both(20, 0), both(20, 0), tick, 0, 0, spike});
    }
    for (int delay = 0; delay <= 3; ++delay) {
      const std::string d = std::to_string(delay);
      cases.push_back(
          {"InputDelay" + d + "Delay60Jitter20" + t, both(60, 20), both(60, 20), tick, delay, delay});
    }
    cases.push_back({"InputDelay3And0Loss10" + t, both(100, 30, 0.1), both(100, 30, 0.1), tick, 3, 0});
    cases.push_back({"InputDelay1And2Perfect" + t, perfect, perfect, tick, 1, 2});
    cases.push_back(
        {"ComputerEndsBoutsDelay150Loss20" + t, both(150, 50, 0.2), both(150, 50, 0.2), tick, 2, 1, 0, 1});
    cases.push_back({"ComputerEndsBoutsPerfect" + t, perfect, perfect, tick, 0, 0, 0, 1});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Links, NetTable, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<LinkCase>& info) { return info.param.name; });

bool Says(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Just under the silence rule the bout goes on; just over it both sides
// leave with the message and exit 1.
TEST(NetSilence, FourPointNineSecondsRecoverFivePointOneDisconnect) {
  const Way calm{20, 0, 0, 0, 0};
  for (int tick : {10, 70}) {
    SCOPED_TRACE("tick " + std::to_string(tick));
    LinkCase c{"", calm, calm, tick, 0, 0, 4900};
    NetPairResult r = PlayNetPair(RunOf(c, 3));
    ASSERT_TRUE(r.finished) << r.why;
    EXPECT_EQ(r.host_code, 0) << r.host_error;
    EXPECT_EQ(r.guest_code, 0) << r.guest_error;
    EXPECT_TRUE(Says(r.host_status, "waiting")) << r.host_status;

    c.spike_ms = 5100;
    r = PlayNetPair(RunOf(c, 3));
    ASSERT_TRUE(r.finished) << r.why;
    EXPECT_EQ(r.host_code, 1);
    EXPECT_EQ(r.guest_code, 1);
    for (const std::string* why : {&r.host_error, &r.guest_error}) {
      EXPECT_TRUE(Says(*why, "silent for 5 s")) << *why;
    }
    // Five seconds after the last message heard, not later.
    EXPECT_LE(std::max(r.host_end_ms, r.guest_end_ms), kSpikeAtMs + 5200);
  }
}

// A side stopped for 7 s finds, once it runs again, that the other side has
// given up on it: it says the link was lost and leaves at once.
TEST(NetSilence, ASideStoppedItselfLeavesAtOnceSayingTheLinkWasLost) {
  for (int frozen : {0, 1}) {
    SCOPED_TRACE(frozen == 0 ? "the host stopped" : "the guest stopped");
    const Way calm{30, 5, 0, 0, 0};
    NetPairRun run = RunOf(LinkCase{"", calm, calm, 10}, 5);
    run.frozen_side = frozen;
    run.frozen_from_ms = kPairStartMs + 1500;
    run.frozen_to_ms = run.frozen_from_ms + 7000;
    const NetPairResult r = PlayNetPair(run);
    ASSERT_TRUE(r.finished) << r.why;
    const std::string& stopped = frozen == 0 ? r.host_error : r.guest_error;
    const std::string& other = frozen == 0 ? r.guest_error : r.host_error;
    const std::uint64_t stopped_end = frozen == 0 ? r.host_end_ms : r.guest_end_ms;
    EXPECT_TRUE(Says(stopped, "link")) << stopped;
    EXPECT_FALSE(Says(stopped, "the other side was silent")) << stopped;
    EXPECT_TRUE(Says(other, "silent for 5 s")) << other;
    EXPECT_LE(stopped_end, 1500u + 7000u + 100u) << "left at once";
    EXPECT_EQ(r.host_code, 1);
    EXPECT_EQ(r.guest_code, 1);
  }
}

}  // namespace
}  // namespace knl::sim

namespace knl::sim {
namespace {

// One tick of `count` presses and releases of a player's keys, from tick `at`.
std::vector<KeyEvent> Burst(std::int64_t at, int player, int count) {
  static const int kCodes[2][6] = {{97, 98, 100, 101, 102, 103}, {67, 68, 69, 70, 71, 88}};
  std::vector<KeyEvent> keys;
  // The last is a press that stays: the fighter moves on it.
  for (int i = 0; i < count; ++i)
    keys.push_back(KeyEvent{at, i % 2 == 0 || i == count - 1, kCodes[player][(i / 2) % 6]});
  return keys;
}

TEST(KeysPerTick, ATickCarriesAtMost24EventsOfAPlayerEverywhere) {
  std::string error;
  EXPECT_TRUE(CheckKeysPerTick(Burst(5, 0, 24), false, "k.txt", &error)) << error;
  EXPECT_TRUE(CheckKeysPerTick(Burst(5, 0, 24), true, "k.txt", &error)) << error;
  std::vector<KeyEvent> both = Burst(5, 0, 24);
  const std::vector<KeyEvent> p2 = Burst(5, 1, 24);
  both.insert(both.end(), p2.begin(), p2.end());
  EXPECT_TRUE(CheckKeysPerTick(both, false, "k.txt", &error)) << "offline: 24 for each player";
  EXPECT_FALSE(CheckKeysPerTick(both, true, "k.txt", &error)) << "one side's script drives one player";
  EXPECT_FALSE(CheckKeysPerTick(Burst(9, 1, 25), false, "k.txt", &error));
  EXPECT_NE(error.find("k.txt: tick 9 has 25 key events"), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
}

TEST(KeysPerTick, AScriptBeyondTheBoundIsRefusedWithExit2) {
  Options o;
  o.sheet = test::FixtureSheetFile();
  o.keys_file = WriteKeyScript(Burst(4, 0, 25));
  std::ostringstream out;
  Summary summary;
  std::string error;
  EXPECT_EQ(RunSimulation(o, out, &summary, &error), kExitBadInput);
  EXPECT_NE(error.find("at most 24"), std::string::npos) << error;
  o.sync_test = 8;
  EXPECT_EQ(RunSimulation(o, out, &summary, &error), kExitBadInput);
  std::remove(o.keys_file.c_str());
}

// The sync test delivers a full tick's events, both players' 24, as the plain run does.
TEST(KeysPerTick, TheSyncTestGetsTheSameEventsAsThePlainRun) {
  std::vector<KeyEvent> keys = Burst(20, 0, 24);
  const std::vector<KeyEvent> p2 = Burst(20, 1, 24);
  keys.insert(keys.end(), p2.begin(), p2.end());
  Options o;
  o.sheet = test::FixtureSheetFile();
  o.keys_file = WriteKeyScript(keys);
  o.output = Output::Trace;
  o.ticks = 60;
  std::string traces[2];
  for (int sync : {0, 8}) {
    o.sync_test = sync;
    std::ostringstream out;
    Summary summary;
    std::string error;
    ASSERT_EQ(RunSimulation(o, out, &summary, &error), kExitOk) << error;
    traces[sync == 0 ? 0 : 1] = out.str();
  }
  EXPECT_EQ(traces[0], traces[1]);
  std::remove(o.keys_file.c_str());
}

}  // namespace
}  // namespace knl::sim
