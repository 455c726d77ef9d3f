// The white flash on a shell's screen. A handler that presents twice in a row
// shows the flash frame first; the screen keeps that frame long enough to be
// seen, once per handler and never in an ordinary tick. Both the window and
// the page count their presents here and wait as told.
#pragma once

namespace knl {

// Two frames of a 60 Hz display, well under one 70 ms tick.
inline constexpr double kFlashHoldMs = 40;

class FlashHold {
 public:
  // Every handler that may draw starts here.
  void BeginHandler() { presents_ = 0; }
  // A present at `now_ms` on the shell's clock; returns how long the shell
  // keeps the frame on the screen before it goes on (0 but for the flash).
  double Present(double now_ms);

  int PresentsInHandler() const { return presents_; }
  // How often a flash was held.
  int Holds() const { return holds_; }

 private:
  int presents_ = 0;
  double first_ms_ = 0;
  int holds_ = 0;
};

}  // namespace knl
