// The pads as SDL's game-controller part sees them. SDL is used for input
// alone: no SDL window, video or sound.
#pragma once

#include <map>
#include <string>

#include "input/gamepad.h"

struct _SDL_GameController;  // NOLINT(bugprone-reserved-identifier): SDL's own name

namespace knl {

// Opens SDL (the first time) and starts its controller part; false, with the
// reason, when it cannot.
using PadStart = bool (*)(std::string* error);
bool StartSdlPads(std::string* error);

class SdlPads {
 public:
  // Without a started controller part there are no pads, and Poll does nothing.
  explicit SdlPads(PadStart start = StartSdlPads);
  ~SdlPads();
  SdlPads(const SdlPads&) = delete;
  SdlPads& operator=(const SdlPads&) = delete;

  bool Started() const { return started_; }
  const std::string& Error() const { return error_; }
  // Hands every pending pad event to the pads: plugged in, unplugged, buttons, stick.
  void Poll(Gamepads& pads);
  int Open() const { return static_cast<int>(open_.size()); }

 private:
  bool started_ = false;
  std::string error_;
  std::map<int, _SDL_GameController*> open_;  // by SDL's instance id
};

}  // namespace knl
