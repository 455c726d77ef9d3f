#include "tools/sim/sound_track.h"

#include "gfx/file_io.h"
#include "run/escape.h"
#include "sound/synth.h"
#include "sound/wav.h"

namespace knl::sim {

void SoundTrack::Advance() {
  const std::size_t at = pcm_.size();
  pcm_.resize(at + 2 * sound::kTickFrames);
  player_.Mix(pcm_.data() + at, sound::kTickFrames);
}

bool SoundTrack::Write(const std::string& file, std::string* error) {
  // Every sound is shorter than two seconds; the bound only guards the loop.
  for (int i = 0; i < 40 && player_.Voices().Active() > 0; ++i) Advance();
  if (WriteWholeFile(file, sound::WavBytes(pcm_), error)) return true;
  *error = run::Escaped(*error);
  return false;
}

std::string WithSounds(std::string line, const sound::TickSounds& sounds) {
  if (line.size() < 2) return line;
  std::string field = ",\"sound\":[";
  for (int i = 0; i < sounds.count; ++i) {
    if (i > 0) field += ',';
    field += "[\"";
    field += sound::EventName(sounds.events[i]);
    field += "\",";
    field += std::to_string(sounds.events[i].fighter);
    field += ']';
  }
  field += ']';
  line.insert(line.size() - 2, field);  // before the closing "}\n"
  return line;
}

}  // namespace knl::sim
