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
#include "net/clock.h"
#include "net/link.h"
#include "net/memory_link.h"
#include "net/rollback.h"
#include "net/session.h"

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
    session = std::make_unique<net::Session>(game, random, *this, settings,
                                             std::make_unique<net::Link>(settings.link),
                                             std::make_unique<net::WallClock>());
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

// Connects the two sides and starts a bout; false, with the benchmark marked
// skipped, when either does not happen within 5 s.
bool BeginBout(Side& host, Side& guest, benchmark::State& state) {
  if (!host.started || !guest.started) {
    state.SkipWithError("no session on 127.0.0.1");
    return false;
  }
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (host.session->phase() != net::Session::Phase::Ready && std::chrono::steady_clock::now() < give_up) {
    host.session->Update(2);
    guest.session->Update(2);
  }
  if (!host.session->Begin()) {
    state.SkipWithError("the bout did not start");
    return false;
  }
  return true;
}

// Both sides of a watch-mode bout in this one process, over 127.0.0.1, at the
// real 70 ms tick for 3 s; the figure is one side's share of one core.
void BM_NetworkedBoutCpuShare(benchmark::State& state) {
  for (auto _ : state) {
    Side host(net::Role::Host, 0);
    Side guest(net::Role::Guest, host.session->Port());
    ClickCom(host.game, 3);
    if (!BeginBout(host, guest, state)) return;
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
    if (!BeginBout(host, guest, state)) return;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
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

// One side of a whole run on simulated time, the computer playing both.
struct SimSide final : net::SessionEvents {
  explicit SimSide(std::uint64_t seed) : random(seed), game(random, shell) {
    std::string error;
    started = Startup(game, bench::SheetFile(), &error);
  }
  void Welcomed(std::uint64_t seed) override {
    random.SetState(seed);
    std::string error;
    Startup(game, bench::SheetFile(), &error);
  }
  void BoutOver(bool) override { ++bouts; }
  SplitMixRandom random;
  Shell shell;
  Game game;
  int bouts = 0;
  bool started = false;
};

// Whole watch-mode runs of two bouts at 10 ms ticks, both sides and a link in
// memory in this thread on simulated time, over the table test's kinds of
// link: runs per second of real time, and the longest any tick waited.
void BM_SimulatedRuns(benchmark::State& state) {
  struct Way {
    int delay, jitter;
    double loss;
  };
  const Way ways[] = {{0, 0, 0}, {60, 20, 0}, {150, 30, 0.1}, {300, 100, 0}, {80, 40, 0.2}, {5, 2, 0.3}};
  std::uint64_t run = 0;
  std::uint64_t worst_wait = 0;
  for (auto _ : state) {
    const Way& w = ways[run % 6];
    ++run;
    net::SimClock clock;
    net::MemoryConditions c;
    c.link.delay_ms = w.delay;
    c.link.jitter_ms = w.jitter;
    c.link.loss = w.loss;
    c.link.seed = run;
    net::MemoryLinkPair link(clock, c, c);
    SimSide host(11), guest(12);
    net::SessionSettings hs, gs;
    hs.role = net::Role::Host;
    hs.seed = 11;
    gs.role = net::Role::Guest;
    hs.tick_ms = gs.tick_ms = 10;
    net::Session h(host.game, host.random, host, hs, link.Host(), clock);
    net::Session g(guest.game, guest.random, guest, gs, link.Guest(), clock);
    std::string error;
    if (!host.started || !guest.started || !h.Open(&error) || !g.Open(&error)) {
      state.SkipWithError("no session");
      return;
    }
    ClickCom(host.game, 3);
    int begun = 0;
    for (int i = 0; i < 2000000 && guest.bouts < 2; ++i) {
      if (h.phase() == net::Session::Phase::Ready && g.phase() == net::Session::Phase::Ready &&
          begun == host.bouts && begun < 2 && h.Begin()) {
        ++begun;
      }
      h.Update(0);
      g.Update(0);
      clock.AdvanceTo(std::min({h.WakeAtMs(), g.WakeAtMs(), link.NextArrivalMs()}));
    }
    if (guest.bouts < 2) {
      state.SkipWithError("a run did not finish");
      return;
    }
    worst_wait = std::max({worst_wait, h.LongestStallMs(), g.LongestStallMs()});
  }
  state.counters["runs_per_s"] = benchmark::Counter(static_cast<double>(run), benchmark::Counter::kIsRate);
  state.counters["worst_tick_wait_ms"] = static_cast<double>(worst_wait);
}
BENCHMARK(BM_SimulatedRuns)->Iterations(12)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace knl

BENCHMARK_MAIN();
