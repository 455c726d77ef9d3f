#include "sound/bank.h"

namespace knl::sound {
namespace {

bool Voiced(Sound s) {
  return s != Sound::Letter && s != Sound::Click && s != Sound::Result && s != Sound::Draw;
}

Patch Whoosh(float seconds, float cutoff, float cutoff_end, float decay) {
  Patch p;
  p.seconds = seconds;
  p.partials[0] = 0.0f;
  p.noise = 1.0f;
  p.attack = seconds * 0.3f;
  p.decay = decay;
  p.cutoff = cutoff;
  p.cutoff_end = cutoff_end;
  p.peak = 0.3f;
  return p;
}

Patch Thump(float seconds, Wave wave, float freq, float freq_end, float noise, float cutoff, float decay) {
  Patch p;
  p.seconds = seconds;
  p.wave = wave;
  p.freq = freq;
  p.freq_end = freq_end;
  p.noise = noise;
  p.attack = 0.001f;
  p.decay = decay;
  p.cutoff = cutoff;
  p.cutoff_end = cutoff * 0.5f;
  return p;
}

Patch Chord(float freq, float third, float seconds) {
  Patch p;
  p.seconds = seconds;
  p.delay = 0.25f;  // after the knock-out's boom
  p.wave = Wave::Triangle;
  p.freq = p.freq_end = freq;
  p.partials[0] = 1.0f;
  p.partials[1] = 0.8f;
  p.partials[2] = 0.7f;
  p.ratios[1] = third;
  p.ratios[2] = 1.5f;
  p.attack = 0.02f;
  p.decay = 0.35f;
  p.cutoff = p.cutoff_end = 5000.0f;
  p.peak = 0.4f;
  return p;
}

}  // namespace

Patch PatchOf(Sound sound, int variant) {
  switch (sound) {
    case Sound::PunchWhiff:
      return Whoosh(0.11f, 3500.0f, 900.0f, 0.03f);
    case Sound::KickWhiff:
      return Whoosh(0.17f, 1600.0f, 350.0f, 0.05f);
    case Sound::Hit:
      return Thump(0.12f, Wave::Sine, 260.0f, 120.0f, 0.6f, 5000.0f, 0.03f);
    case Sound::HeavyHit:
      return Thump(0.25f, Wave::Square, 150.0f, 55.0f, 0.5f, 2600.0f, 0.07f);
    case Sound::Guard: {
      Patch p = Thump(0.1f, Wave::Triangle, 950.0f, 900.0f, 0.2f, 9000.0f, 0.025f);
      p.partials[1] = 0.6f;
      p.ratios[1] = 2.76f;  // an inharmonic partial: metal on metal
      return p;
    }
    case Sound::Grab:
      return Thump(0.09f, Wave::Saw, 320.0f, 260.0f, 0.7f, 1400.0f, 0.03f);
    case Sound::ThrowLanding:
      return Thump(0.32f, Wave::Sine, 95.0f, 38.0f, 0.8f, 900.0f, 0.1f);
    case Sound::Fall:
      return Thump(0.22f, Wave::Sine, 120.0f, 60.0f, 0.45f, 700.0f, 0.06f);
    case Sound::RingOut: {
      Patch p = Thump(0.6f, Wave::Sine, 900.0f, 110.0f, 0.0f, 6000.0f, 0.3f);
      p.attack = 0.01f;
      return p;
    }
    case Sound::KnockOut: {
      Patch p = Thump(0.7f, Wave::Square, 85.0f, 30.0f, 0.6f, 1800.0f, 0.25f);
      p.cutoff_end = 250.0f;
      p.peak = 0.55f;
      return p;
    }
    case Sound::Flash: {
      Patch p = Thump(0.4f, Wave::Saw, 1200.0f, 2600.0f, 0.5f, 6000.0f, 0.15f);
      p.attack = 0.004f;
      return p;
    }
    case Sound::Flurry: {
      Patch p = Thump(0.05f, Wave::Sine, 700.0f, 640.0f, 0.1f, 8000.0f, 0.015f);
      p.notes = 5;  // the five sparks
      p.note_gap = 0.014f;
      p.note_ratio = 1.12f;
      return p;
    }
    case Sound::Charge: {
      Patch p = Thump(0.4f, Wave::Saw, 110.0f, 440.0f, 0.15f, 500.0f, 0.2f);
      p.partials[1] = 0.5f;
      p.ratios[1] = 1.5f;
      p.attack = 0.12f;
      p.cutoff_end = 3500.0f;
      return p;
    }
    case Sound::Letter: {
      static constexpr float kNotes[kLetters] = {440.0f, 494.0f, 554.0f, 587.0f, 880.0f};
      const float f = kNotes[variant >= 0 && variant < kLetters ? variant : 0];
      Patch p = Thump(0.11f, Wave::Square, f, f, 0.0f, 3000.0f, 0.05f);
      p.attack = 0.003f;
      p.peak = 0.3f;
      return p;
    }
    case Sound::Click: {
      Patch p = Thump(0.025f, Wave::Sine, 2000.0f, 1800.0f, 0.1f, 12000.0f, 0.005f);
      p.peak = 0.25f;
      return p;
    }
    case Sound::Result:
      return Chord(262.0f, 1.26f, 1.1f);  // major
    case Sound::Draw:
      return Chord(220.0f, 1.19f, 1.1f);  // minor
  }
  return Patch{};
}

Bank::Bank() {
  for (int k = 0; k < kSoundKinds; ++k) {
    const Sound s = static_cast<Sound>(k);
    const int variants = s == Sound::Letter ? kLetters : 1;
    const int voices = Voiced(s) ? 2 : 1;
    for (int v = 0; v < variants; ++v) {
      SoundEvent e;
      e.sound = s;
      e.variant = static_cast<std::int8_t>(v);
      e.fighter = voices == 2 ? 0 : kNobody;
      std::vector<std::int16_t>& first = samples_[SlotOf(e)];
      first = Synthesize(PatchOf(s, v), kVoicePitch[0], 0x9E3779B9u * (k + 1) + v * 7);
      if (voices == 2) {
        e.fighter = 1;
        samples_[SlotOf(e)] = Repitch(first, kVoicePitch[1] / kVoicePitch[0]);
      }
    }
  }
}

int Bank::SlotOf(const SoundEvent& e) {
  const int k = static_cast<int>(e.sound);
  if (k < 0 || k >= kSoundKinds) return 0;
  if (e.sound == Sound::Letter)
    return kSoundKinds * 3 + (e.variant >= 0 && e.variant < kLetters ? e.variant : 0);
  const int voice = Voiced(e.sound) && (e.fighter == 0 || e.fighter == 1) ? e.fighter : 0;
  return k * 3 + voice;
}

Samples Bank::Slot(int slot) const {
  if (slot < 0 || slot >= kSlots) return Samples{};
  const std::vector<std::int16_t>& v = samples_[slot];
  return Samples{v.data(), static_cast<int>(v.size())};
}

}  // namespace knl::sound
