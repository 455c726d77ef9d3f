#include "sound/events.h"

namespace knl::sound {
namespace {

constexpr int kPunchPose = 7;
constexpr int kKickPose = 8;
constexpr int kGuardPose = 10;
constexpr int kLyingPose = 13;
constexpr int kSpecialPose = 14;

int BasePose(const GameState& s, int p) {
  return s.Pose[p] % 15;
}

// How far the attacker's pose reaches; 0 for a pose that strikes nothing.
int ReachOf(int pose) {
  switch (pose) {
    case kPunchPose:
      return 40;
    case kKickPose:
      return 48;
    case kSpecialPose:
      return 96;
    default:
      return 0;
  }
}

// The victim walks away from the side it faces and shows the guard pose.
bool Guarded(const GameState& s, int victim) {
  const int act = s.Act[victim];
  return BasePose(s, victim) == kGuardPose && (act == WalkLeft || act == WalkRight) &&
         3 - 2 * act == s.Face[victim];
}

SoundEvent At(const GameState& s, Sound sound, int fighter) {
  SoundEvent e;
  e.sound = sound;
  e.fighter = static_cast<std::int8_t>(fighter);
  e.pan = PanOf(s, fighter);
  return e;
}

SoundEvent Centre(Sound sound, int variant = 0) {
  SoundEvent e;
  e.sound = sound;
  e.variant = static_cast<std::int8_t>(variant);
  return e;
}

// A strike pose shown this tick: a whiff, a guard, a hit, and a special's own sound.
void AddStrike(const GameState& s, int attacker, TickSounds* out) {
  const int victim = 1 - attacker;
  const int pose = BasePose(s, attacker);
  const int reach = ReachOf(pose);
  if (reach == 0) return;
  const bool meets = BasePose(s, victim) <= kGuardPose && s.Dist < reach;
  if (pose == kSpecialPose) {
    if (!meets) return;
    static constexpr Sound kSpecials[3] = {Sound::Flash, Sound::Flurry, Sound::Charge};
    const int chara = s.Chara[attacker];
    if (chara >= 0 && chara < 3) out->Add(At(s, kSpecials[chara], attacker));
  } else if (!meets) {
    out->Add(At(s, pose == kPunchPose ? Sound::PunchWhiff : Sound::KickWhiff, attacker));
    return;
  }
  if (Guarded(s, victim)) {
    out->Add(At(s, Sound::Guard, victim));
  } else {
    out->Add(At(s, pose == kPunchPose ? Sound::Hit : Sound::HeavyHit, victim));
  }
}

void AddFighter(const GameState& before, const GameState& after, int p, TickSounds* out) {
  const int was = before.Act[p];
  const int is = after.Act[p];
  if (is == Thrown && after.ActFrame[p] == 0) out->Add(At(after, Sound::Grab, 1 - p));
  if (was == Thrown && is == Down) out->Add(At(after, Sound::ThrowLanding, p));
  if (was != RingOut && is == RingOut) out->Add(At(after, Sound::RingOut, p));
  if (was != Thrown && was != RingOut && BasePose(after, p) == kLyingPose &&
      BasePose(before, p) != kLyingPose) {
    out->Add(At(after, Sound::Fall, p));
  }
}

}  // namespace

bool TickSounds::operator==(const TickSounds& o) const {
  if (count != o.count) return false;
  for (int i = 0; i < count; ++i) {
    if (!events[i].SameAs(o.events[i]) || events[i].pan != o.events[i].pan) return false;
  }
  return true;
}

std::int16_t PanOf(const GameState& s, int fighter) {
  if (fighter < 0 || fighter >= kFighters) return 0;
  const int centre = s.X[fighter] + 32 - 320;  // the cell's middle against the screen's
  const int pan = centre * 256 / 320;
  return static_cast<std::int16_t>(pan < -256 ? -256 : pan > 256 ? 256 : pan);
}

TickSounds TickEvents(const GameState& before, const GameState& after) {
  TickSounds out;
  // FIGHT: the banner shows each letter for two ticks; its note sounds on the first.
  const int c = before.Countdown;
  if (c >= 3 && c <= 11 && c % 2 == 1) out.Add(Centre(Sound::Letter, (11 - c) / 2));
  if (c == 0) {
    for (int p = 0; p < kFighters; ++p) AddStrike(after, p, &out);
    for (int p = 0; p < kFighters; ++p) AddFighter(before, after, p, &out);
  }
  if (before.Over == 0 && after.Over != 0) {
    for (int p = 0; p < kFighters; ++p) {
      if (after.Over & (p + 1)) out.Add(At(after, Sound::KnockOut, p));
    }
    if (after.Over == 3) {
      out.Add(Centre(Sound::Draw));
    } else {
      SoundEvent win = Centre(Sound::Result);
      win.fighter = static_cast<std::int8_t>(after.Over == 1 ? 1 : 0);
      out.Add(win);
    }
  }
  return out;
}

const char* SoundName(Sound sound) {
  static constexpr const char* kNames[kSoundKinds] = {
      "punch_whiff",   "kick_whiff", "hit",      "heavy_hit", "guard", "grab",
      "throw_landing", "fall",       "ring_out", "knock_out", "flash", "flurry",
      "charge",        "letter",     "click",    "result",    "draw"};
  const int i = static_cast<int>(sound);
  return i >= 0 && i < kSoundKinds ? kNames[i] : "?";
}

const char* EventName(const SoundEvent& e) {
  static constexpr const char* kLetterNames[kLetters] = {"letter_f", "letter_i", "letter_g", "letter_h",
                                                         "letter_t"};
  if (e.sound == Sound::Letter && e.variant >= 0 && e.variant < kLetters) return kLetterNames[e.variant];
  return SoundName(e.sound);
}

}  // namespace knl::sound
