/*
 * Plays watch matches back to back on a game of its own and divides the elapsed time by the fight
 * ticks run. The selection between matches is timed too, though its ticks are not counted.
 */
#include "web/bench_run.h"

#include <chrono>
#include <cstdint>
#include <memory>

#include "engine/fight.h"
#include "engine/game.h"
#include "engine/match.h"
#include "engine/menus.h"
#include "engine/random.h"
#include "engine/select.h"
#include "engine/startup.h"

namespace knl::web {

double WatchMicrosecondsPerTick(const std::string& sheet_file, int matches) {
  // The simulator's defaults: seed 1, three selection ticks, at most 100000 ticks.
  constexpr std::int64_t kMaxTicks = 100000;
  SplitMixRandom random(1);
  Shell quiet;
  auto game = std::make_unique<Game>(random, quiet);
  std::string error;
  if (!Startup(*game, sheet_file, &error)) return -1;

  std::int64_t ticks = 0;
  // Started after Startup, so loading the sheet stays out of the figure.
  const auto start = std::chrono::steady_clock::now();
  for (int match = 0; match < matches && ticks < kMaxTicks; ++match) {
    for (int k = 0; k < 3 && game->controls.Timer2; ++k) Timer2Tick(*game);
    ClickCom(*game, 3);
    ClickBegin(*game);
    while (game->controls.Timer1 && ticks < kMaxTicks) {
      Timer1Tick(*game);
      ++ticks;
    }
  }
  const double us =
      std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
  // Without a single fight tick there is nothing to divide by, so -1 again.
  return ticks > 0 ? us / static_cast<double>(ticks) : -1;
}

}  // namespace knl::web
