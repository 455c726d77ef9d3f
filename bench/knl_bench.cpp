// Speed of the game's work per tick: a drawn fight tick per character pair,
// the engine's rules alone, the compositor alone, the ten block transfers
// that bound its drawing from below, and start-up without a window.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "bench/bench_game.h"
#include "engine/compositor.h"
#include "engine/fight.h"
#include "engine/game.h"
#include "engine/match.h"
#include "engine/menus.h"
#include "engine/random.h"
#include "engine/select.h"
#include "engine/startup.h"

namespace knl {
namespace {

using bench::BenchGame;
using bench::SheetFile;
using bench::StartGame;

// Three selection ticks, as the simulator runs them, then `begin`.
void NextMatch(Game& g) {
  for (int k = 0; k < 3; ++k) Timer2Tick(g);
  ClickBegin(g);
}

// Times fight ticks, one match after another; the selection screen between
// matches is not timed.
void TimeFightTicks(benchmark::State& state, Game& g) {
  for (auto _ : state) {
    Timer1Tick(g);
    if (!g.controls.Timer1) {
      state.PauseTiming();
      NextMatch(g);
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations());
}

// Fight ticks in watch mode, matches following each other; the selection
// screen between them is not timed.
void BM_DrawnTick(benchmark::State& state) {
  auto b = StartGame(state, 3, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  if (!b) return;
  Game& g = b->game;
  NextMatch(g);
  TimeFightTicks(state, g);
}
BENCHMARK(BM_DrawnTick)->ArgNames({"p1", "p2"})->ArgsProduct({{Kotethu, Myu, Zan}, {Kotethu, Myu, Zan}});

// The same ticks with every surface empty: the rules and the computer
// opponent, with each drawing call clipped away at once.
void BM_EngineTick(benchmark::State& state) {
  auto b = StartGame(state, 3, Kotethu, Kotethu);
  if (!b) return;
  Game& g = b->game;
  NextMatch(g);
  g.v.Main.Resize(0, 0);
  g.v.Back.Resize(0, 0);
  g.v.Chra.Resize(0, 0);
  TimeFightTicks(state, g);
}
BENCHMARK(BM_EngineTick);

// One compositor run over both fighters standing at their match places.
void BM_DrawFighters(benchmark::State& state) {
  auto b = StartGame(state, 0, Kotethu, Zan);
  if (!b) return;
  Game& g = b->game;
  NextMatch(g);
  for (auto _ : state) {
    g.s.Dx[0] = g.s.Dx[1] = g.s.Dy[0] = g.s.Dy[1] = 0;
    DrawFighters(g.s, g.v);
    benchmark::DoNotOptimize(g.v.Main.Row(200));
  }
}
BENCHMARK(BM_DrawFighters);

// The ten 64 x 64 block transfers of one compositor run: per fighter two
// erases, one shadow, and a mask and an image transfer.
void BM_TenBlits(benchmark::State& state) {
  auto b = StartGame(state, 0, Kotethu, Zan);
  if (!b) return;
  Game& g = b->game;
  NextMatch(g);
  const GameState& s = g.s;
  Surfaces& v = g.v;
  for (auto _ : state) {
    for (int p = 0; p < 2; ++p) {
      BitBlt(v.Main, s.ShadowX[p], s.ShadowY[p], kCell, kCell, v.Back, s.ShadowX[p], s.ShadowY[p], SRCCOPY);
      BitBlt(v.Main, s.X[p], s.Y[p], kCell, kCell, v.Back, s.X[p], s.Y[p], SRCCOPY);
    }
    for (int p = 0; p < 2; ++p) {
      BitBlt(v.Main, s.ShadowX[p], s.ShadowY[p], kCell, kCell, v.Chra, kCell * s.Pose[p],
             2 * kCell * s.Chara[p] + kCell, SRCAND);
    }
    for (int p = 0; p < 2; ++p) {
      BitBlt(v.Main, s.X[p], s.Y[p], kCell, kCell, v.Chra, kCell * s.Pose[p], 2 * kCell * s.Chara[p] + kCell,
             SRCAND);
      BitBlt(v.Main, s.X[p], s.Y[p], kCell, kCell, v.Chra, kCell * s.Pose[p], 2 * kCell * s.Chara[p],
             SRCINVERT);
    }
    benchmark::DoNotOptimize(v.Main.Row(200));
  }
}
BENCHMARK(BM_TenBlits);

// Start-up without a window: surfaces, sheet load, backdrop, names, tables
// and the first selection screen.
void BM_Startup(benchmark::State& state) {
  const std::string sheet = SheetFile();
  for (auto _ : state) {
    auto b = std::make_unique<BenchGame>();
    std::string error;
    if (!Startup(b->game, sheet, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    benchmark::DoNotOptimize(b->game.v.Back.Row(0));
  }
}
BENCHMARK(BM_Startup)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace knl

BENCHMARK_MAIN();
