// The sound of a run: the player hears each fight tick as it runs, and the
// mixed sound of every tick, 70 ms each, becomes the WAV file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sound/bank.h"
#include "sound/events.h"
#include "sound/player.h"

namespace knl::sim {

class SoundTrack {
 public:
  SoundTrack() : player_(bank_) {}

  // Hands a run of a tick to the player, as the window's would.
  void Ran(std::int64_t tick, const sound::TickSounds& sounds, bool replay) {
    player_.TickRan(tick, sounds, replay);
  }
  void Confirmed(std::int64_t tick) { player_.Confirmed(tick); }
  // One tick's time of sound goes onto the track.
  void Advance();
  // Lets the last sounds ring out and writes the file.
  bool Write(const std::string& file, std::string* error);

 private:
  sound::Bank bank_;
  sound::Player player_;
  std::vector<std::int16_t> pcm_;
};

// `line` (one line of the trace, ending in "}\n") with "sound":[["NAME",FIGHTER],...] added.
std::string WithSounds(std::string line, const sound::TickSounds& sounds);

}  // namespace knl::sim
