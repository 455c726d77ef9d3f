// The sounds that are playing, mixed into 16-bit stereo at 48 kHz.
#pragma once

#include <cstdint>

#include "sound/bank.h"

namespace knl::sound {

class Mixer {
 public:
  static constexpr int kVoices = 16;
  static constexpr int kFadeFrames = 96;  // 2 ms: a stopped sound ends at once, without a click

  // Starts the samples `skip` frames in, at the pan -256..256; returns the
  // voice's id (never 0), or 0 when there is nothing left to play. When every
  // voice is busy the oldest gives way.
  std::uint32_t Start(Samples samples, int pan, int skip);
  // Fades the voice out within kFadeFrames; a voice that has ended is ignored.
  void Stop(std::uint32_t id);
  void StopAll();
  bool Playing(std::uint32_t id) const;
  int Active() const;

  // The next `frames` frames, left and right interleaved, into out[2 * frames].
  void Mix(std::int16_t* out, int frames);
  // Adds the next `frames` frames into 32-bit sums (gain 256 is unity); no clamping.
  void Accumulate(std::int32_t* sums, int frames);

 private:
  struct Voice {
    std::uint32_t id = 0;  // 0: free
    const std::int16_t* data = nullptr;
    int frames = 0;
    int pos = 0;
    std::int32_t gain_l = 0, gain_r = 0;
    int fade = 0;  // frames left of the fade-out; 0 when not stopping
  };
  static void AddVoice(Voice& v, std::int32_t* sums, int frames);

  Voice voices_[kVoices];
  std::uint32_t next_id_ = 1;
  static constexpr int kBlock = 512;
};

}  // namespace knl::sound
