// From a pad's button to its fighter's request: what one poll of SDL costs
// when it carries a press. A press waits at most one poll interval
// (kPadPollMs) and then this long.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <string>

#include "devices/gamepad_sdl.h"
#include "devices/virtual_pad.h"
#include "engine/keyboard.h"
#include "engine/state.h"
#include "input/key_route.h"

namespace knl {
namespace {

// The game's state behind the shells' own key route, which owns the pads.
class Requests final : public RouteEvents {
 public:
  void StartPressed() override {}
  void PadsChanged(const std::string&) override {}

  GameState s{};
  KeyRoute route{s, *this};
};

void BM_PadPressToRequest(benchmark::State& state) {
  SdlPads devices;
  if (!devices.Started()) {
    state.SkipWithError(devices.Error().c_str());
    return;
  }
  Requests game;
  test::VirtualPad pad;
  devices.Poll(game.route.MutablePads());
  if (!game.route.Pads().HasPad(0)) {
    state.SkipWithError("the virtual pad was not seated");
    return;
  }
  bool down = false;
  for (auto _ : state) {
    down = !down;
    pad.Set(SDL_CONTROLLER_BUTTON_A, down);
    devices.Poll(game.route.MutablePads());
    if (game.s.KeyAct[0] != (down ? Punch : 0)) state.SkipWithError("the press did not reach the request");
  }
}
BENCHMARK(BM_PadPressToRequest)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace knl
