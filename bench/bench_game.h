// A game started as the window starts it, shared by the benchmark programs.
#pragma once

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/game.h"
#include "engine/random.h"

namespace knl::bench {

// The sheet the build makes; KNL_SHEET names another one.
std::string SheetFile();

struct BenchGame {
  BenchGame() : random(7), game(random, shell) {}
  SplitMixRandom random;
  Shell shell;
  Game game;
};

// Started from the sheet with the given control mode and characters, on the
// selection screen; null, with the benchmark skipped, when the sheet fails.
std::unique_ptr<BenchGame> StartGame(benchmark::State& state, int cpu, int p1, int p2);

}  // namespace knl::bench
