// Speed of online play: a snapshot of the game and its restore, the checksum
// both sides compare, a rollback of eight ticks with drawing, the share of
// one core a networked bout takes at a 150 ms round trip and a side waiting on
// a silent link takes, and how fast whole runs play on simulated time.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_game.h"
#include "engine/fight.h"
#include "engine/game.h"
#include "engine/match.h"
#include "engine/menus.h"
#include "engine/random.h"
#include "engine/select.h"
#include "engine/startup.h"
#include "net/checksum.h"
#include "net/rollback.h"
#include "net/session.h"
#include "run/key_script.h"
#include "tools/sim/net_pair.h"

namespace knl {
namespace {

// A watch-mode game a few ticks into its first bout.
std::unique_ptr<bench::BenchGame> StartWatchBout(benchmark::State& state) {
  auto b = bench::StartGame(state, 3, 0, 0);
  if (!b) return nullptr;
  ClickBegin(b->game);
  for (int t = 0; t < 20; ++t) FightTick(b->game);
  return b;
}

void BM_Snapshot(benchmark::State& state) {
  auto b = StartWatchBout(state);
  if (!b) return;
  net::Snapshot snap;
  for (auto _ : state) {
    snap.s = b->game.s;
    snap.random = b->random.State();
    snap.main = b->game.v.Main;
    benchmark::DoNotOptimize(snap.main.Pixels().data());
  }
}
BENCHMARK(BM_Snapshot);

void BM_Restore(benchmark::State& state) {
  auto b = StartWatchBout(state);
  if (!b) return;
  net::Snapshot snap;
  snap.s = b->game.s;
  snap.random = b->random.State();
  snap.main = b->game.v.Main;
  for (auto _ : state) {
    b->game.s = snap.s;
    b->random.SetState(snap.random);
    b->game.v.Main = snap.main;
    benchmark::DoNotOptimize(b->game.v.Main.Pixels().data());
  }
}
BENCHMARK(BM_Restore);

void BM_Checksum(benchmark::State& state) {
  auto b = StartWatchBout(state);
  if (!b) return;
  for (auto _ : state) benchmark::DoNotOptimize(net::Checksum(b->game.s, b->random.State(), b->game.v.Main));
}
BENCHMARK(BM_Checksum);

// Back eight ticks and forward again, drawing each, as a late input makes it.
void BM_RollbackEightTicks(benchmark::State& state) {
  auto b = StartWatchBout(state);
  if (!b) return;
  Game& g = b->game;
  net::Rollback rollback(
      g, b->random, [&g](std::int64_t, const net::TickInput&, const net::TickInput&, bool) { FightTick(g); });
  rollback.StartBout(1);
  for (int t = 1; t <= net::kMaxPrediction; ++t) {
    rollback.Inputs().Add(0, t, {});
    rollback.Inputs().Add(1, t, {});
    rollback.RunNext();
  }
  for (auto _ : state) {
    if (!rollback.Replay(net::kMaxPrediction)) state.SkipWithError("no snapshot eight ticks back");
  }
  state.SetItemsProcessed(state.iterations() * net::kMaxPrediction);
}
BENCHMARK(BM_RollbackEightTicks);

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Side final : net::SessionEvents {
  Side(net::Role role, std::uint16_t port) : random(11), game(random, shell) {
    std::string error;
    started = Startup(game, bench::SheetFile(), &error);
    net::SessionSettings settings;
    settings.role = role;
    settings.address = "127.0.0.1";
    settings.port = port;
    settings.seed = 11;
    settings.link.delay_ms = 75;  // each way: a 150 ms round trip
    settings.link.jitter_ms = 10;
    session = std::make_unique<net::Session>(game, random, *this, settings);
    started = started && session->Open(&error);
  }
  void Welcomed(std::uint64_t seed) override {
    random.SetState(seed);
    std::string error;
    Startup(game, bench::SheetFile(), &error);
  }
  SplitMixRandom random;
  Shell shell;
  Game game;
  std::unique_ptr<net::Session> session;
  bool started = false;
};

// Both sides of a watch-mode bout in this one process, over 127.0.0.1, at the
// real 70 ms tick for 3 s; the figure is one side's share of one core.
void BM_NetworkedBoutCpuShare(benchmark::State& state) {
  for (auto _ : state) {
    Side host(net::Role::Host, 0);
    Side guest(net::Role::Guest, host.session->Port());
    if (!host.started || !guest.started) {
      state.SkipWithError("no session on 127.0.0.1");
      return;
    }
    ClickCom(host.game, 3);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (host.session->phase() != net::Session::Phase::Ready &&
           std::chrono::steady_clock::now() < give_up) {
      host.session->Update(2);
      guest.session->Update(2);
    }
    if (!host.session->Begin()) {
      state.SkipWithError("the bout did not start");
      return;
    }
    const double cpu_before = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < end && !host.session->Over()) {
      host.session->Update(5);
      guest.session->Update(5);
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["cpu_share_per_side"] = (CpuSeconds() - cpu_before) / wall / 2;
    state.counters["ticks"] = static_cast<double>(host.session->NextTick() - 1);
    state.counters["replayed_ticks"] = static_cast<double>(host.session->ReplayedTicks());
  }
}
BENCHMARK(BM_NetworkedBoutCpuShare)->Iterations(1)->Unit(benchmark::kMillisecond);

// The guest falls silent a few ticks into the bout; the host, its guesses used
// up, waits on the socket for 3 s (under the 5 s rule). The figure is its
// share of one core; the goal is under 1 %.
void BM_SilentLinkWaitCpuShare(benchmark::State& state) {
  for (auto _ : state) {
    Side host(net::Role::Host, 0);
    Side guest(net::Role::Guest, host.session->Port());
    if (!host.started || !guest.started) {
      state.SkipWithError("no session on 127.0.0.1");
      return;
    }
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (host.session->phase() != net::Session::Phase::Ready &&
           std::chrono::steady_clock::now() < give_up) {
      host.session->Update(2);
      guest.session->Update(2);
    }
    if (!host.session->Begin()) {
      state.SkipWithError("the bout did not start");
      return;
    }
    while (guest.session->NextTick() < 5 && std::chrono::steady_clock::now() < give_up) {
      host.session->Update(2);
      guest.session->Update(2);
    }
    const double cpu_before = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < start + std::chrono::seconds(3) && !host.session->Over()) {
      host.session->Update(20);
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["cpu_share"] = (CpuSeconds() - cpu_before) / wall;
    state.counters["waiting"] = host.session->Waiting() ? 1 : 0;
  }
}
BENCHMARK(BM_SilentLinkWaitCpuShare)->Iterations(1)->Unit(benchmark::kMillisecond);

std::vector<sim::KeyEvent> BenchKeys(std::uint64_t seed, int player) {
  static const int kCodes[2][6] = {{97, 98, 100, 101, 102, 103}, {67, 68, 69, 70, 71, 88}};
  SplitMixRandom rnd(seed);
  std::vector<sim::KeyEvent> keys;
  for (std::int64_t t = 1; t <= 300; ++t) {
    if (rnd.Rnd() < 0.25f)
      keys.push_back(sim::KeyEvent{t, rnd.Rnd() < 0.6f, kCodes[player][static_cast<int>(rnd.Rnd() * 6) % 6]});
  }
  return keys;
}

// Whole runs of 300 fight ticks at 10 ms ticks, both sides and the link in
// this thread on simulated time, over the table test's kinds of link: runs per
// second of real time, and the longest any tick waited for its inputs.
void BM_SimulatedRuns(benchmark::State& state) {
  struct Way {
    int delay, jitter;
    double loss;
  };
  const Way ways[] = {{0, 0, 0}, {60, 20, 0}, {150, 30, 0.1}, {300, 100, 0}, {80, 40, 0.2}, {5, 2, 0.3}};
  std::uint64_t seed = 0;
  std::uint64_t worst_wait = 0;
  std::int64_t runs = 0;
  for (auto _ : state) {
    const Way& w = ways[seed % 6];
    ++seed;
    sim::NetPairRun run;
    run.host.sheet = run.guest.sheet = bench::SheetFile();
    run.host.seed = seed;
    run.host.matches = 3;
    run.host.ticks = 300;
    run.host.select_ticks = 2;
    run.host.tick_ms = run.guest.tick_ms = 10;
    run.host_keys = BenchKeys(seed * 7 + 1, 0);
    run.guest_keys = BenchKeys(seed * 7 + 2, 1);
    for (net::MemoryConditions* c : {&run.host_to_guest, &run.guest_to_host}) {
      c->link.delay_ms = w.delay;
      c->link.jitter_ms = w.jitter;
      c->link.loss = w.loss;
      c->link.seed = seed * 2 + (c == &run.host_to_guest ? 0 : 1);
    }
    const sim::NetPairResult r = sim::PlayNetPair(run);
    if (!r.finished || r.host_code != 0 || r.guest_code != 0) {
      state.SkipWithError(("a run did not finish: " + r.why).c_str());
      return;
    }
    worst_wait = std::max(worst_wait, r.longest_stall_ms);
    ++runs;
  }
  state.counters["runs_per_s"] = benchmark::Counter(static_cast<double>(runs), benchmark::Counter::kIsRate);
  state.counters["worst_tick_wait_ms"] = static_cast<double>(worst_wait);
}
BENCHMARK(BM_SimulatedRuns)->Iterations(24)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace knl

BENCHMARK_MAIN();
