// What only the test page exports: the counters, key requests and fighters' places the browser
// tests read, and the benchmark. The page players load has none of it.
#include <emscripten.h>

#include "engine/game.h"
#include "web/bench_run.h"
#include "web/the_page.h"

extern "C" {

EMSCRIPTEN_KEEPALIVE double knl_fight_ticks() {
  return static_cast<double>(knl::web::ThePage().FightTicks());
}

EMSCRIPTEN_KEEPALIVE int knl_fighter_x(int p) {
  return p == 0 || p == 1 ? knl::web::ThePage().Core().s.X[p] : 0;
}

EMSCRIPTEN_KEEPALIVE int knl_key_request(int p) {
  return p == 0 || p == 1 ? knl::web::ThePage().Core().s.KeyAct[p] : 0;
}

// The benchmark: microseconds per drawn fight tick over watch-mode matches.
EMSCRIPTEN_KEEPALIVE double knl_bench_watch(int matches) {
  return knl::web::WatchMicrosecondsPerTick(knl::kSheetFile, matches);
}

}  // extern "C"
