// From a pad's button to its fighter's request: what one poll of SDL costs
// when it carries a press. A press waits at most one poll interval
// (kPadPollMs) and then this long.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include "devices/gamepad_sdl.h"
#include "devices/virtual_pad.h"
#include "engine/keyboard.h"
#include "engine/state.h"
#include "input/gamepad.h"

namespace knl {
namespace {

class Requests final : public PadSink {
 public:
  void PadKeyDown(int code) override { KeyDown(s, code); }
  void PadKeyUp(int code) override {
    KeyUp(s, code);
    pads.KeyReleased(code);
  }
  void StartPressed() override {}
  void SeatsChanged() override {}

  GameState s{};
  Gamepads pads{*this};
};

void BM_PadPressToRequest(benchmark::State& state) {
  SdlPads devices;
  if (!devices.Started()) {
    state.SkipWithError(devices.Error().c_str());
    return;
  }
  Requests game;
  test::VirtualPad pad;
  devices.Poll(game.pads);
  if (!game.pads.HasPad(0)) {
    state.SkipWithError("the virtual pad was not seated");
    return;
  }
  bool down = false;
  for (auto _ : state) {
    down = !down;
    pad.Set(SDL_CONTROLLER_BUTTON_A, down);
    devices.Poll(game.pads);
    if (game.s.KeyAct[0] != (down ? Punch : 0)) state.SkipWithError("the press did not reach the request");
  }
}
BENCHMARK(BM_PadPressToRequest)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace knl
