#include "sound/wav.h"

#include "sound/synth.h"

namespace knl::sound {
namespace {

void Put(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void Tag(std::vector<std::uint8_t>& out, const char* tag) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(tag[i]));
}

}  // namespace

std::vector<std::uint8_t> WavBytes(const std::vector<std::int16_t>& stereo) {
  constexpr int kChannels = 2;
  constexpr int kBits = 16;
  const std::uint32_t data_bytes = static_cast<std::uint32_t>(stereo.size() * 2);
  std::vector<std::uint8_t> out;
  out.reserve(44 + data_bytes);
  Tag(out, "RIFF");
  Put(out, 36 + data_bytes, 4);
  Tag(out, "WAVE");
  Tag(out, "fmt ");
  Put(out, 16, 4);
  Put(out, 1, 2);  // PCM
  Put(out, kChannels, 2);
  Put(out, kRate, 4);
  Put(out, kRate * kChannels * kBits / 8, 4);
  Put(out, kChannels * kBits / 8, 2);
  Put(out, kBits, 2);
  Tag(out, "data");
  Put(out, data_bytes, 4);
  for (const std::int16_t s : stereo) Put(out, static_cast<std::uint16_t>(s), 2);
  return out;
}

}  // namespace knl::sound
