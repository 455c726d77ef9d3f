// Where the sounds of the ticks are played: the window's mixer or the page's
// Web Audio. The reconciler under rollback (sound/reconciler.h) starts and
// stops them through this, whichever plays them.
#pragma once

#include <cstdint>

#include "sound/events.h"

namespace knl::sound {

class VoiceOut {
 public:
  virtual ~VoiceOut() = default;
  // Starts the event's sound at its pan, `skip` frames (48 kHz) in; the
  // voice's id, or 0 when nothing is left to play or nothing plays at all.
  virtual std::uint32_t Start(const SoundEvent& e, int skip) = 0;
  // Ends a voice at once; one that has ended already, or 0, is ignored.
  virtual void Stop(std::uint32_t voice) = 0;
};

}  // namespace knl::sound
