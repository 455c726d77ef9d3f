#include "sound/synth.h"

#include <algorithm>
#include <cmath>

namespace knl::sound {
namespace {

constexpr float kTwoPi = 6.2831853f;

// A sine of the phase 0..1 from a parabola, close enough for a game's blips
// and many times cheaper than std::sin per sample.
float SineOf(float phase) {
  const float x = phase < 0.5f ? phase * 4.0f - 1.0f : 3.0f - phase * 4.0f;  // triangle -1..1
  return x * (1.5f - 0.5f * x * x);
}

template <Wave W>
float WaveAt(float phase) {
  if constexpr (W == Wave::Sine) return SineOf(phase);
  if constexpr (W == Wave::Triangle) return phase < 0.5f ? phase * 4.0f - 1.0f : 3.0f - phase * 4.0f;
  if constexpr (W == Wave::Square) return phase < 0.5f ? 0.7f : -0.7f;
  if constexpr (W == Wave::Saw) return phase * 1.4f - 0.7f;
  return 0.0f;
}

// Steps stay below one cycle per frame, so one subtraction wraps the phase.
float Wrap(float phase) {
  return phase >= 1.0f ? phase - 1.0f : phase;
}

struct Noise {
  std::uint32_t state;
  float Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<float>(static_cast<std::int32_t>(state)) * (1.0f / 2147483648.0f);
  }
};

// One note added into `out` from frame `start`; the wave is a template
// argument so that the loop over the frames has no branch on it.
template <Wave W>
void AddNoteOf(const Patch& p, float pitch, Noise& noise, std::size_t start, std::vector<float>& out) {
  int frames = static_cast<int>(p.seconds * kRate);
  if (start + frames > out.size()) frames = static_cast<int>(out.size() - start);
  if (frames <= 0) return;
  const float sweep = std::pow(p.freq_end / p.freq, 1.0f / static_cast<float>(frames));
  const float cutoff_sweep = std::pow(p.cutoff_end / p.cutoff, 1.0f / static_cast<float>(frames));
  const int attack = static_cast<int>(p.attack * kRate) + 1;
  const float per_attack = 1.0f / static_cast<float>(attack);
  const float fall = std::exp(-1.0f / (p.decay * kRate));
  int partials = 0;
  for (int k = 0; k < 3; ++k) {
    if (p.partials[k] != 0.0f) partials = k + 1;
  }
  float phase[3] = {0.0f, 0.0f, 0.0f};
  float step = p.freq * pitch / kRate;
  float level = 1.0f;
  float cutoff = p.cutoff * pitch;
  float low1 = 0.0f;
  float low = 0.0f;
  float alpha = 0.0f;
  float* dst = out.data() + start;
  for (int i = 0; i < frames; ++i) {
    // The filter's coefficient follows the sweep every 32 frames: exp is dear.
    if (i % 32 == 0) alpha = 1.0f - std::exp(-kTwoPi * std::min(cutoff, 20000.0f) / kRate);
    float v = p.noise * noise.Next();
    for (int k = 0; k < partials; ++k) {
      v += p.partials[k] * WaveAt<W>(phase[k]);
      phase[k] = Wrap(phase[k] + step * p.ratios[k]);
    }
    // Two one-pole stages: 12 dB an octave, so the square's and saw's upper
    // harmonics fade before they fold back from half the rate.
    low1 += alpha * (v - low1);
    low += alpha * (low1 - low);
    float envelope = level;
    if (i < attack) {
      envelope = static_cast<float>(i) * per_attack;
    } else {
      level *= fall;
    }
    // The last 2 ms fade to nothing, so no note ends in a click.
    const int left = frames - i;
    if (left < 96) envelope *= static_cast<float>(left) * (1.0f / 96.0f);
    dst[i] += low * envelope;
    step *= sweep;
    cutoff *= cutoff_sweep;
  }
}

void AddNote(const Patch& p, float pitch, Noise& noise, std::size_t start, std::vector<float>& out) {
  switch (p.wave) {
    case Wave::Sine:
      return AddNoteOf<Wave::Sine>(p, pitch, noise, start, out);
    case Wave::Triangle:
      return AddNoteOf<Wave::Triangle>(p, pitch, noise, start, out);
    case Wave::Square:
      return AddNoteOf<Wave::Square>(p, pitch, noise, start, out);
    case Wave::Saw:
      return AddNoteOf<Wave::Saw>(p, pitch, noise, start, out);
  }
}

}  // namespace

std::vector<std::int16_t> Synthesize(const Patch& p, float pitch, std::uint32_t noise_seed) {
  const std::size_t delay = static_cast<std::size_t>(p.delay * kRate);
  const std::size_t gap = static_cast<std::size_t>(p.note_gap * kRate);
  const std::size_t note = static_cast<std::size_t>(p.seconds * kRate);
  const int notes = p.notes < 1 ? 1 : p.notes;
  std::vector<float> mix(delay + gap * (notes - 1) + note, 0.0f);
  Noise noise{noise_seed | 1u};
  float note_pitch = pitch;
  for (int n = 0; n < notes; ++n) {
    AddNote(p, note_pitch, noise, delay + gap * n, mix);
    note_pitch *= p.note_ratio;
  }
  float peak = 0.0f;
  for (const float v : mix) peak = std::max(peak, std::fabs(v));
  const float scale = peak > 0.0f ? p.peak * 32767.0f / peak : 0.0f;
  std::vector<std::int16_t> out(mix.size());
  for (std::size_t i = 0; i < mix.size(); ++i) out[i] = static_cast<std::int16_t>(std::lrint(mix[i] * scale));
  return out;
}

std::vector<std::int16_t> Repitch(const std::vector<std::int16_t>& samples, float pitch) {
  if (samples.size() < 2 || !(pitch > 0.0f)) return samples;
  const std::size_t frames = static_cast<std::size_t>(static_cast<float>(samples.size() - 1) / pitch);
  std::vector<std::int16_t> out(frames);
  // 16.16 fixed point: the same samples on every platform, and no float per frame.
  const std::uint32_t step = static_cast<std::uint32_t>(pitch * 65536.0f);
  std::uint64_t at = 0;
  for (std::size_t i = 0; i < frames; ++i, at += step) {
    const std::size_t k = static_cast<std::size_t>(at >> 16);
    if (k + 1 >= samples.size()) {
      out.resize(i);
      break;
    }
    const std::int32_t f = static_cast<std::int32_t>(at & 0xFFFF);
    out[i] = static_cast<std::int16_t>(samples[k] + ((samples[k + 1] - samples[k]) * f >> 16));
  }
  return out;
}

}  // namespace knl::sound
