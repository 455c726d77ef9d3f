/*
 * Starts a benchmark's game without a window, then picks control mode and fighters through the
 * same click handlers the window's menus call.
 */
#include "bench/bench_game.h"

#include <cstdlib>

#include "engine/menus.h"
#include "engine/startup.h"

namespace knl::bench {

std::string SheetFile() {
  const char* sheet = std::getenv("KNL_SHEET");
  // Only an unset variable falls back; an empty KNL_SHEET is returned as it is.
  return sheet != nullptr ? sheet : KNL_DEFAULT_SHEET;
}

std::unique_ptr<BenchGame> StartGame(benchmark::State& state, int cpu, int p1, int p2) {
  auto b = std::make_unique<BenchGame>();
  std::string error;
  if (!Startup(b->game, SheetFile(), &error)) {
    state.SkipWithError(error.c_str());
    return nullptr;
  }
  ClickCom(b->game, cpu);
  ClickPlayer1(b->game, p1);
  ClickPlayer2(b->game, p2);
  return b;
}

}  // namespace knl::bench
