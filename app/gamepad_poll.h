// The pads polled on the window's thread, their inputs handed to the window
// as the key codes of each player's keys.
#pragma once

#include <QTimer>
#include <functional>
#include <string>

#include "devices/gamepad_sdl.h"
#include "input/gamepad.h"
#include "input/key_bindings.h"

namespace knl {

// While a pad is connected SDL is asked every 2 ms, so a press reaches its
// fighter's request within 5 ms; with none, four times a second for a pad plugged in.
inline constexpr int kPadPollMs = 2;
inline constexpr int kPadIdlePollMs = 250;

class PadPoller final : public PadSink {
 public:
  struct Handlers {
    std::function<void(int code)> key_down;
    std::function<void(int code)> key_up;
    std::function<void()> start;
    std::function<void(const std::string& caption)> caption;
  };

  // When SDL's controller part cannot start, one line on stderr says so and
  // the game goes on without pads.
  explicit PadPoller(Handlers handlers, PadStart start = StartSdlPads);

  // Every key-up the window handles, the keyboard's included, comes here too.
  void KeyReleased(int code) { pads_.KeyReleased(code); }
  void Poll();
  void SetBindings(const KeyBindings& bindings) { pads_.SetBindings(bindings); }
  void Watch(Gamepads::ButtonWatch watch) { pads_.Watch(std::move(watch)); }

  const Gamepads& Pads() const { return pads_; }
  const SdlPads& Devices() const { return devices_; }
  const QTimer& Timer() const { return timer_; }

  void PadKeyDown(int code) override { handlers_.key_down(code); }
  void PadKeyUp(int code) override { handlers_.key_up(code); }
  void StartPressed() override { handlers_.start(); }
  void SeatsChanged() override;

 private:
  Handlers handlers_;
  SdlPads devices_;
  Gamepads pads_{*this};
  QTimer timer_;
};

}  // namespace knl
