#include "sound/mixer.h"

namespace knl::sound {

std::uint32_t Mixer::Start(Samples samples, int pan, int skip) {
  if (skip < 0) skip = 0;
  if (samples.data == nullptr || skip >= samples.frames) return 0;
  Voice* slot = nullptr;
  for (Voice& v : voices_) {
    if (v.id == 0) {
      slot = &v;
      break;
    }
    if (slot == nullptr || v.id < slot->id) slot = &v;  // the oldest
  }
  if (pan < -256) pan = -256;
  if (pan > 256) pan = 256;
  Voice& v = *slot;
  v.id = next_id_++;
  if (next_id_ == 0) next_id_ = 1;
  v.data = samples.data;
  v.frames = samples.frames;
  v.pos = skip;
  // Balance: the far side softens, the near side stays whole.
  v.gain_l = pan > 0 ? 256 - pan : 256;
  v.gain_r = pan < 0 ? 256 + pan : 256;
  v.fade = 0;
  return v.id;
}

void Mixer::Stop(std::uint32_t id) {
  for (Voice& v : voices_) {
    if (v.id == id && id != 0 && v.fade == 0) v.fade = kFadeFrames;
  }
}

void Mixer::StopAll() {
  for (Voice& v : voices_) v.id = 0;
}

bool Mixer::Playing(std::uint32_t id) const {
  for (const Voice& v : voices_) {
    if (v.id == id && id != 0) return true;
  }
  return false;
}

int Mixer::Active() const {
  int n = 0;
  for (const Voice& v : voices_) n += v.id != 0;
  return n;
}

void Mixer::AddVoice(Voice& v, std::int32_t* sums, int frames) {
  int n = v.frames - v.pos;
  if (n > frames) n = frames;
  const std::int16_t* src = v.data + v.pos;
  if (v.fade == 0) {
    const std::int32_t gl = v.gain_l, gr = v.gain_r;
    for (int i = 0; i < n; ++i) {
      sums[2 * i] += src[i] * gl;
      sums[2 * i + 1] += src[i] * gr;
    }
  } else {
    if (n > v.fade) n = v.fade;
    for (int i = 0; i < n; ++i) {
      const std::int32_t f = v.fade - i;  // falls to nothing over kFadeFrames
      sums[2 * i] += src[i] * v.gain_l / kFadeFrames * f;
      sums[2 * i + 1] += src[i] * v.gain_r / kFadeFrames * f;
    }
    v.fade -= n;
    if (v.fade <= 0) v.id = 0;
  }
  v.pos += n;
  if (v.pos >= v.frames) v.id = 0;
}

void Mixer::Accumulate(std::int32_t* sums, int frames) {
  for (Voice& v : voices_) {
    if (v.id != 0) AddVoice(v, sums, frames);
  }
}

void Mixer::Mix(std::int16_t* out, int frames) {
  // Each block clears what it uses; zeroed once as well, so no reader (nor
  // the static analyzer) can meet a value never written.
  std::int32_t sums[2 * kBlock] = {};
  while (frames > 0) {
    const int n = frames < kBlock ? frames : kBlock;
    for (int i = 0; i < 2 * n; ++i) sums[i] = 0;
    Accumulate(sums, n);
    for (int i = 0; i < 2 * n; ++i) {
      const std::int32_t v = sums[i] >> 8;
      out[i] = static_cast<std::int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
    }
    out += 2 * n;
    frames -= n;
  }
}

}  // namespace knl::sound
