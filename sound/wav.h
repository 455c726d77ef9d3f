// A WAV file of 16-bit stereo at 48 kHz, built in memory.
#pragma once

#include <cstdint>
#include <vector>

namespace knl::sound {

// The whole file: the RIFF header and the samples, left and right interleaved.
std::vector<std::uint8_t> WavBytes(const std::vector<std::int16_t>& stereo);

}  // namespace knl::sound
