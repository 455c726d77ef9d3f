// The game as the desktop runs it: the window, and beside it online play and
// the replays. Online play tells the window when a session opens and with
// which role; the replays take the window's ticks and keys while one plays.
// Nothing here asks the window which of them it has.
#pragma once

#include <memory>

#include "app/gamepad_poll.h"
#include "app/window.h"

namespace knl {

class NetPlay;
class ReplayPlay;

class DesktopGame {
 public:
  // The game pads are first looked for, through start_pads, once the window
  // has shown its first frame.
  explicit DesktopGame(PadStart start_pads = StartSdlPads);
  ~DesktopGame();
  DesktopGame(const DesktopGame&) = delete;
  DesktopGame& operator=(const DesktopGame&) = delete;

  FrmKNL& Window() { return window_; }
  NetPlay& Net() { return *net_; }
  ReplayPlay& Replays() { return *replays_; }

 private:
  FrmKNL window_;
  std::unique_ptr<NetPlay> net_;
  std::unique_ptr<ReplayPlay> replays_;
};

}  // namespace knl
