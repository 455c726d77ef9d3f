// Each sound is made by the program from a few numbers: up to three partials
// of one oscillator with a pitch sweep, noise, an attack-decay envelope, a
// low-pass filter that may sweep, and repeated notes.
#pragma once

#include <cstdint>
#include <vector>

namespace knl::sound {

inline constexpr int kRate = 48000;                    // frames per second
inline constexpr int kTickFrames = kRate * 70 / 1000;  // one fight tick, 70 ms

enum class Wave : std::uint8_t { Sine, Triangle, Square, Saw };

struct Patch {
  float seconds = 0.1f;  // length of one note
  float delay = 0.0f;    // silence before the first note
  Wave wave = Wave::Sine;
  float freq = 440.0f;                     // Hz at the start of a note
  float freq_end = 440.0f;                 // Hz at its end (an exponential sweep)
  float partials[3] = {1.0f, 0.0f, 0.0f};  // levels of the frequency ×1, ×ratio2, ×ratio3
  float ratios[3] = {1.0f, 2.0f, 3.0f};
  float noise = 0.0f;       // level of white noise
  float attack = 0.002f;    // seconds to full level
  float decay = 0.05f;      // seconds for the level to fall to 1/e after the attack
  float cutoff = 20000.0f;  // Hz of the low-pass at the start of a note
  float cutoff_end = 20000.0f;
  int notes = 1;            // repeated notes
  float note_gap = 0.0f;    // seconds between the notes' starts
  float note_ratio = 1.0f;  // each note's pitch against the one before
  float peak = 0.45f;       // the loudest sample, as a share of full scale
};

// The patch's samples at kRate, mono, 16 bits; `pitch` scales every frequency.
std::vector<std::int16_t> Synthesize(const Patch& patch, float pitch, std::uint32_t noise_seed);

// The samples played `pitch` times as fast (below 1: lower and longer, as a
// slowed tape), by linear interpolation: a second voice for far less than
// synthesising it again.
std::vector<std::int16_t> Repitch(const std::vector<std::int16_t>& samples, float pitch);

}  // namespace knl::sound
