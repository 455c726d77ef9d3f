// The pads polled on the window's thread, their changes handed to the pads'
// seats of the window's key route.
#pragma once

#include <QTimer>
#include <memory>

#include "devices/gamepad_sdl.h"
#include "input/gamepad.h"
#include "input/key_bindings.h"

namespace knl {

// While a pad is connected SDL is asked every 2 ms, so a press reaches its
// fighter's request within 5 ms; with none, four times a second for a pad plugged in.
inline constexpr int kPadPollMs = 2;
inline constexpr int kPadIdlePollMs = 250;

class PadPoller {
 public:
  // Nothing starts yet: SDL comes up at the first Start.
  explicit PadPoller(Gamepads& pads, PadStart start = StartSdlPads);

  // Starts SDL's controller part and the polling, once; when the part
  // cannot start, one line on stderr says so and the game goes on without pads.
  void Start();
  bool Started() const { return devices_ != nullptr; }
  void Poll();
  void SetBindings(const KeyBindings& bindings) { pads_.SetBindings(bindings); }
  void Watch(Gamepads::ButtonWatch watch) { pads_.Watch(std::move(watch)); }

  const Gamepads& Pads() const { return pads_; }
  const QTimer& Timer() const { return timer_; }

 private:
  Gamepads& pads_;
  PadStart start_;
  std::unique_ptr<SdlPads> devices_;
  QTimer timer_;
};

}  // namespace knl
