// The sound: the events a tick makes, the sounds themselves, the mixer and
// playback under rollback.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "engine/fight.h"
#include "engine/keyboard.h"
#include "engine/match.h"
#include "engine/menus.h"
#include "sound/bank.h"
#include "sound/events.h"
#include "sound/mixer.h"
#include "sound/player.h"
#include "sound/reconciler.h"
#include "sound/voice_out.h"
#include "sound/wav.h"
#include "support/fixtures.h"

namespace knl::sound {
namespace {

// ---- Events of a scripted bout -------------------------------------------

struct Key {
  // Ticks count from 1, as in PlayBout, so a key dated tick 0 would not be applied.
  int tick;
  bool down;
  int code;
};

// A sound as the tables name it. The fighter is 0 for Player 1, 1 for Player 2 and -1 for a sound
// that belongs to neither, such as a banner letter or a draw.
struct Row {
  int tick;
  std::string event;
  int fighter;
  bool operator==(const Row& o) const { return tick == o.tick && event == o.event && fighter == o.fighter; }
};

// GoogleTest finds this operator through the namespace and uses it when an EXPECT_EQ on rows
// fails. A row prints in the same form as the initialisers in the expected tables.
std::ostream& operator<<(std::ostream& os, const Row& r) {
  return os << "{" << r.tick << ", \"" << r.event << "\", " << r.fighter << "}";
}

// Plays a bout of two keyboard fighters on the script; the rows of every sound heard.
std::vector<Row> PlayBout(const std::vector<Key>& script, int p1, int p2, int max_ticks) {
  test::StartedGame game;
  Game& g = game.g;
  ClickPlayer1(g, p1);
  ClickPlayer2(g, p2);
  ClickBegin(g);
  std::vector<Row> rows;
  // Over is tested before a tick, not after it, so the tick that ends the bout still has its
  // sounds collected. A bout that does not end stops at max_ticks.
  for (int tick = 1; tick <= max_ticks && g.s.Over == 0; ++tick) {
    // The whole script is scanned on each tick, so its entries need not be sorted by tick. Entries
    // of the same tick are applied in script order.
    for (const Key& k : script) {
      if (k.tick != tick) continue;
      if (k.down) {
        KeyDown(g.s, k.code);
      } else {
        KeyUp(g.s, k.code);
      }
    }
    // The copy is taken after the keys and before the tick. TickEvents then compares two states
    // that differ only by what FightTick did.
    const GameState before = g.s;
    FightTick(g);  // the tick without its match end, as the tick presented it
    const TickSounds sounds = TickEvents(before, g.s);
    for (int i = 0; i < sounds.count; ++i) {
      rows.push_back(Row{tick, EventName(sounds.events[i]), sounds.events[i].fighter});
    }
  }
  return rows;
}

// Both edges are applied before their tick runs, so the key is down for exactly the given number
// of ticks. Press(34, code, 6) is down in ticks 34 to 39 and up again before tick 40 runs.
std::vector<Key> Press(int tick, int code, int ticks) {
  return {{tick, true, code}, {tick + ticks, false, code}};
}

// Joins the presses without sorting them. Presses may overlap, as the guard and the kick at tick
// 34 do: the kick's release at 35 stands after the guard's release at 40, which PlayBout's full
// scan allows.
std::vector<Key> Script(std::initializer_list<std::vector<Key>> parts) {
  std::vector<Key> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST(SoundEvents, ScriptedBoutIsHeardAsATable) {
  // Player 1 (right, numpad) whiffs, walks in, punches, kicks a guarding
  // Player 2, throws it, and closes with KOTETHU's special.
  const std::vector<Key> script = Script({
      Press(14, vk::kNumpad1, 1),   // punch at 128 pixels: nothing there
      Press(17, vk::kNumpad4, 11),  // walk left to close in
      Press(29, vk::kNumpad1, 1),   // punch
      Press(34, vk::kD, 6),         // Player 2 backs away: a guard
      Press(34, vk::kNumpad2, 1),   // kick into the guard
      Press(41, vk::kNumpad4, 2),   // closer again
      Press(44, vk::kNumpad5, 2),   // throw
      Press(62, vk::kNumpad7, 2),   // KOTETHU's special
      Press(80, vk::kC, 2),         // Player 2 kicks back
  });
  const std::vector<Row> rows = PlayBout(script, 0, 0, 120);
  // The rows follow their keys by a fixed delay: the punch pressed at 14 whiffs at 15, the kick at
  // 34 is guarded at 37, the throw at 44 grabs at 45 and lands at 48. Order within a tick counts
  // too, so at 65 the flash must come before the heavy hit. A change in the engine's timing breaks
  // this table as surely as a change in the events.
  const std::vector<Row> expected = {
      {3, "letter_f", -1},  {5, "letter_i", -1},      {7, "letter_g", -1}, {9, "letter_h", -1},
      {11, "letter_t", -1}, {15, "punch_whiff", 0},   {30, "hit", 1},      {37, "guard", 1},
      {45, "grab", 0},      {48, "throw_landing", 1}, {65, "flash", 0},    {65, "heavy_hit", 1},
      {70, "fall", 1},      {83, "kick_whiff", 1},
  };
  EXPECT_EQ(rows, expected);
}

// Two fighters standing 128 pixels apart in the middle of a bout.
GameState Standing() {
  GameState s{};
  s.X[0] = 352;
  s.X[1] = 224;
  s.Y[0] = s.Y[1] = 200;
  s.Face[0] = -1;
  s.Face[1] = 1;
  s.Life[0] = s.Life[1] = 31;
  // Set by hand to match 352 - 224. The cases below that change Dist leave X alone, so there the
  // two no longer agree.
  s.Dist = 128;
  s.Pose[0] = 15;
  s.Pose[1] = 1;
  return s;
}

// One case of the table. The change is a plain function pointer, so its lambda must capture
// nothing. The name becomes part of the test's name and must be unique and made of letters and
// digits.
struct StateCase {
  const char* name;
  void (*change)(GameState& before, GameState& after);
  std::vector<Row> expected;  // tick 0
};

class SoundEventCases : public ::testing::TestWithParam<StateCase> {};

// Both states start out equal, so a sound can come only from what the case changes. No tick is
// run: the states are written by hand, and TickEvents must work from the pair alone.
TEST_P(SoundEventCases, AreReadOffTheTwoStates) {
  GameState before = Standing();
  GameState after = Standing();
  GetParam().change(before, after);
  const TickSounds sounds = TickEvents(before, after);
  std::vector<Row> rows;
  for (int i = 0; i < sounds.count; ++i)
    rows.push_back(Row{0, EventName(sounds.events[i]), sounds.events[i].fighter});
  EXPECT_EQ(rows, GetParam().expected);
}

// The cases come in contrasting groups. A ring-out sounds when it begins but its landing adds no
// fall, and an Over already set before the tick is silent. Over 2 knocks out fighter 1 and gives
// fighter 0 the result, while 3 knocks out both and is a draw. Row order is part of each
// expectation: the special's own sound precedes what it does to the other fighter.
INSTANTIATE_TEST_SUITE_P(
    Sound, SoundEventCases,
    ::testing::Values(
        StateCase{"Quiet", [](GameState&, GameState&) {}, {}},
        StateCase{"RingOut",
                  [](GameState&, GameState& a) {
                    a.Act[1] = RingOut;
                    a.Pose[1] = 12;
                  },
                  {{0, "ring_out", 1}}},
        StateCase{"RingOutLandingIsNoSecondFall",
                  [](GameState& b, GameState& a) {
                    b.Act[1] = RingOut;
                    b.Pose[1] = 12;
                    a.Act[1] = Down;
                    a.Pose[1] = 13;
                  },
                  {}},
        StateCase{"KnockOutAndWin",
                  [](GameState&, GameState& a) { a.Over = 2; },
                  {{0, "knock_out", 1}, {0, "result", 0}}},
        StateCase{"BothDownIsADraw",
                  [](GameState&, GameState& a) { a.Over = 3; },
                  {{0, "knock_out", 0}, {0, "knock_out", 1}, {0, "draw", -1}}},
        StateCase{"OverHeardOnlyOnce", [](GameState& b, GameState& a) { b.Over = a.Over = 1; }, {}},
        StateCase{"NoStrikeDuringTheBanner",
                  [](GameState& b, GameState& a) {
                    b.Countdown = 4;
                    a.Countdown = 3;
                    a.Pose[0] = 22;  // a punch's strike, mirrored
                  },
                  {}},
        StateCase{"LastLetter", [](GameState& b, GameState&) { b.Countdown = 3; }, {{0, "letter_t", -1}}},
        StateCase{"SpecialOnALyingFighterIsNothing",
                  [](GameState& b, GameState& a) {
                    a.Dist = 60;
                    // Lying both before and after, so no new fall is due either. At the same
                    // distance of 60 the Myu and Zan cases below do make sounds, so here it is the
                    // lying pose that silences the special.
                    b.Pose[1] = a.Pose[1] = 13;
                    a.Chara[1] = Myu;
                    a.Pose[0] = 29;
                    a.Chara[0] = Zan;
                  },
                  {}},
        StateCase{"MyuSpecialGuarded",
                  [](GameState&, GameState& a) {
                    a.Dist = 60;
                    a.Chara[0] = Myu;
                    a.Pose[0] = 29;
                    a.Act[1] = WalkLeft;  // away from the attacker it faces
                    a.Pose[1] = 10;
                  },
                  {{0, "flurry", 0}, {0, "guard", 1}}},
        StateCase{"ZanSpecialLands",
                  [](GameState&, GameState& a) {
                    a.Dist = 60;
                    a.Chara[1] = Zan;
                    a.Pose[1] = 14;
                  },
                  {{0, "charge", 1}, {0, "heavy_hit", 0}}},
        StateCase{"KickAtTheEdgeOfItsReach",
                  [](GameState&, GameState& a) {
                    // The last distance at which the kick lands. The next case moves one pixel
                    // further, to 48, and the same pose becomes a whiff, so the pair pins the
                    // limit from both sides.
                    a.Dist = 47;
                    a.Pose[0] = 23;
                  },
                  {{0, "heavy_hit", 1}}},
        StateCase{"KickJustOutOfReach",
                  [](GameState&, GameState& a) {
                    a.Dist = 48;
                    a.Pose[0] = 23;
                  },
                  {{0, "kick_whiff", 0}}}),
    [](const ::testing::TestParamInfo<StateCase>& info) { return std::string(info.param.name); });

TEST(SoundEvents, PanFollowsTheFighters) {
  GameState s = Standing();
  s.X[0] = 288;  // the cell's middle on the screen's
  s.X[1] = 8;
  EXPECT_EQ(PanOf(s, 0), 0);
  EXPECT_LT(PanOf(s, 1), -200);
  s.X[1] = 600;
  EXPECT_GT(PanOf(s, 1), 200);
  EXPECT_EQ(PanOf(s, kNobody), 0);
}

// ---- The sounds themselves -----------------------------------------------

const Bank& TheBank() {
  // Built on first use and shared by the tests, so the sounds are made once. It lives until the
  // program ends, and so outlasts the players and sample views that use it.
  static const Bank bank;
  return bank;
}

std::vector<SoundEvent> EverySound() {
  std::vector<SoundEvent> all;
  // Relies on the values of Sound running from 0 to kSoundKinds - 1 without gaps. The variant is
  // left at its default, so the letters are represented by one of them; the other letters have a
  // test of their own.
  for (int k = 0; k < kSoundKinds; ++k) {
    SoundEvent e;
    e.sound = static_cast<Sound>(k);
    e.fighter = 0;
    all.push_back(e);
  }
  return all;
}

// Energy in 16 bands, each an octave-and-a-half-wide slice of 40 Hz..16 kHz,
// from a DFT of the loudest 1024 frames; normalised to sum 1.
std::vector<double> Spectrum(Samples s) {
  constexpr int kN = 1024;
  int start = 0;
  double best = -1;
  // Windows start 256 frames apart and so overlap. The i == 0 clause lets a sound shorter than
  // 1024 frames be measured once, and the min keeps the inner loop inside its samples.
  for (int i = 0; i + kN <= s.frames || i == 0; i += 256) {
    double e = 0;
    for (int j = i; j < std::min(s.frames, i + kN); ++j) e += static_cast<double>(s.data[j]) * s.data[j];
    if (e > best) {
      best = e;
      start = i;
    }
  }
  std::vector<double> bands(16, 0.0);
  // Bin 0, the constant offset, is left out: it has no pitch, and its logarithm would be minus
  // infinity. The bins from kN / 2 up only mirror the lower ones for real samples.
  for (int bin = 1; bin < kN / 2; ++bin) {
    const double hz = bin * static_cast<double>(kRate) / kN;
    double re = 0, im = 0;
    // Frames past the end of a short sound count as zero.
    for (int j = 0; j < kN && start + j < s.frames; ++j) {
      // A Hann window, 0 at the first frame and 1 at the middle one. Without it the cut edges of
      // the slice would smear a pure tone over many bands.
      const double w = 0.5 - 0.5 * std::cos(2 * M_PI * j / kN);
      re += w * s.data[start + j] * std::cos(2 * M_PI * bin * j / kN);
      im -= w * s.data[start + j] * std::sin(2 * M_PI * bin * j / kN);
    }
    // Bands are equal steps on a logarithmic scale. At 48 kHz bin 1 is about 47 Hz and falls in
    // band 0. A frequency of 640 Hz is 4 octaves above 40 Hz, and 4 * 16 / 8.64 is 7.4, so band 7.
    // Bins above 16 kHz would come out as 16 or 17 and are clamped into band 15.
    const int band =
        std::clamp(static_cast<int>(std::log2(hz / 40.0) * 16 / std::log2(16000.0 / 40.0)), 0, 15);
    // The squared magnitude does not depend on phase, so where the window happens to start in a
    // wave matters little.
    bands[band] += re * re + im * im;
  }
  double total = 0;
  for (double b : bands) total += b;
  // Removes loudness, so that only the shape is compared. The total is a divisor: the sound must
  // not be silent.
  for (double& b : bands) b /= total;
  return bands;
}

TEST(SoundBank, EverySoundIsHeardAndNoneClips) {
  for (const SoundEvent& e : EverySound()) {
    const Samples s = TheBank().Of(e);
    // At least 10 ms. An assertion that ends the test, since the mean further down divides by the
    // number of frames.
    ASSERT_GT(s.frames, kRate / 100) << SoundName(e.sound);
    int peak = 0;
    double energy = 0;
    for (int i = 0; i < s.frames; ++i) {
      // Widened to int before abs, because 32768 does not fit in 16 bits.
      peak = std::max(peak, std::abs(static_cast<int>(s.data[i])));
      // Summed as double: at full scale three squares would already overflow a 32-bit int.
      energy += static_cast<double>(s.data[i]) * s.data[i];
    }
    EXPECT_GT(peak, 3000) << SoundName(e.sound) << " is all but silent";
    EXPECT_LT(peak, 32000) << SoundName(e.sound) << " reaches full scale";
    // The root mean square. A single click in a silent sound could pass the peak test but not this
    // one.
    EXPECT_GT(std::sqrt(energy / s.frames), 300.0) << SoundName(e.sound);
    EXPECT_LT(s.frames, 2 * kRate) << SoundName(e.sound) << " rings on too long";
  }
}

TEST(SoundBank, EverySoundDiffersFromEveryOther) {
  // Apart either by their spectra or by how long they last.
  const std::vector<SoundEvent> all = EverySound();
  std::vector<std::vector<double>> spectra;
  for (const SoundEvent& e : all) spectra.push_back(Spectrum(TheBank().Of(e)));
  for (std::size_t a = 0; a < all.size(); ++a) {
    for (std::size_t b = a + 1; b < all.size(); ++b) {
      double distance = 0;
      // The sum of absolute differences of two spectra that each sum to 1, so it runs from 0 for
      // the same shape to 2 for no band in common.
      for (int k = 0; k < 16; ++k) distance += std::fabs(spectra[a][k] - spectra[b][k]);
      const double la = TheBank().Of(all[a]).frames, lb = TheBank().Of(all[b]).frames;
      // Longer over shorter, so at least 1 in either order. Lengths of 3000 and 4800 frames give
      // 1.6, enough to tell two sounds of the same spectrum apart.
      const double length_ratio = std::max(la, lb) / std::min(la, lb);
      EXPECT_TRUE(distance > 0.3 || length_ratio > 1.5)
          << SoundName(all[a].sound) << " and " << SoundName(all[b].sound) << ": spectra " << distance
          << " apart, lengths " << la << " and " << lb;
    }
  }
}

// Where the energy of a spectrum sits, in bands.
double Centroid(const std::vector<double>& bands) {
  // A weighted mean, which needs bands that sum to 1 as Spectrum returns them. Energy split evenly
  // between bands 4 and 6 gives 5.
  double c = 0;
  for (std::size_t k = 0; k < bands.size(); ++k) c += k * bands[k];
  return c;
}

TEST(SoundBank, EachFighterHasItsOwnVoiceAndEachLetterItsNote) {
  // Player 2's voice sits lower than Player 1's in every sound with a tone.
  for (const Sound sound : {Sound::Hit, Sound::Guard, Sound::RingOut, Sound::Flurry, Sound::Charge}) {
    SoundEvent p1, p2;
    p1.sound = p2.sound = sound;
    p1.fighter = 0;
    p2.fighter = 1;
    const Samples a = TheBank().Of(p1), b = TheBank().Of(p2);
    EXPECT_NE(a.data, b.data);
    // A margin of a tenth of a band, so that a rounding difference does not pass for a lower
    // voice.
    EXPECT_LT(Centroid(Spectrum(b)), Centroid(Spectrum(a)) - 0.1) << SoundName(sound);
  }
  // Each letter of FIGHT its own note, T the highest.
  double last = -1;
  // Strictly rising from letter to letter, which proves both that the notes differ and that the
  // last is the highest. The start of -1 lies below any centroid, so the first letter passes.
  for (int n = 0; n < kLetters; ++n) {
    SoundEvent letter;
    letter.sound = Sound::Letter;
    letter.variant = static_cast<std::int8_t>(n);
    const double c = Centroid(Spectrum(TheBank().Of(letter)));
    EXPECT_GT(c, last) << "letter " << n;
    last = c;
  }
}

TEST(SoundBank, TheSameEveryTime) {
  // A second bank in the same run must hold the same samples, so sounds may not depend on random
  // numbers or on state left by the first bank.
  const Bank again;
  for (const SoundEvent& e : EverySound()) {
    const Samples a = TheBank().Of(e), b = again.Of(e);
    // Must hold before std::equal, which takes the length from the first range and would read past
    // the end of a shorter second one.
    ASSERT_EQ(a.frames, b.frames);
    EXPECT_TRUE(std::equal(a.data, a.data + a.frames, b.data)) << SoundName(e.sound);
  }
}

// ---- The mixer -----------------------------------------------------------

std::vector<std::int16_t> Ramp(int frames, std::int16_t level) {
  // Level all the way, despite the name: with a constant input, each output sample shows directly
  // the gain that was applied.
  return std::vector<std::int16_t>(frames, level);
}

TEST(SoundMixer, PanSoftensTheFarSide) {
  const std::vector<std::int16_t> tone = Ramp(100, 10000);
  Mixer m;
  // A pan of 128 to the right halves the left side and leaves the right at full level, so panning
  // does not make the near side louder.
  m.Start(Samples{tone.data(), 100}, 128, 0);
  std::int16_t out[20];
  m.Mix(out, 10);
  EXPECT_EQ(out[0], 5000);   // left
  EXPECT_EQ(out[1], 10000);  // right
}

TEST(SoundMixer, LoudSumsAreClampedNotWrapped) {
  const std::vector<std::int16_t> tone = Ramp(100, 30000);
  Mixer m;
  // The sum is 90000. Cut to 16 bits it would wrap to 24464, which sounds like noise; clamped it
  // stays at 32767.
  for (int i = 0; i < 3; ++i) m.Start(Samples{tone.data(), 100}, 0, 0);
  std::int16_t out[2];
  m.Mix(out, 1);
  EXPECT_EQ(out[0], 32767);
}

TEST(SoundMixer, SkipCutsTheStartAndAStopFadesWithinTwoMilliseconds) {
  const std::vector<std::int16_t> tone = Ramp(10000, 1000);
  Mixer m;
  // Skipping all 10000 frames leaves no sound, and an id of 0 means that no voice was started.
  EXPECT_EQ(m.Start(Samples{tone.data(), 10000}, 0, 10000), 0u) << "nothing left to play";
  const std::uint32_t id = m.Start(Samples{tone.data(), 10000}, 0, 9000);
  std::vector<std::int16_t> out(2 * 2000);
  // Half of the remaining 1000 frames. The other 500 are still to come when the voice is stopped,
  // so the silence checked below is due to the stop and not to the end of the sound.
  m.Mix(out.data(), 500);
  m.Stop(id);
  m.Mix(out.data(), Mixer::kFadeFrames);
  // The fade starts near full level and is almost gone at its last frame. A hard cut would fail
  // the first check and be heard as a click.
  EXPECT_GT(out[0], 900);
  EXPECT_LT(out[2 * (Mixer::kFadeFrames - 1)], 50);
  EXPECT_FALSE(m.Playing(id));
  // 1000 frames are 2000 samples, which cover what the earlier calls wrote. The maximum is 0 only
  // if Mix overwrites the buffer instead of adding to it.
  m.Mix(out.data(), 1000);
  EXPECT_EQ(*std::max_element(out.begin(), out.end()), 0);
}

TEST(SoundMixer, AFullMixerGivesUpItsOldestVoice) {
  const std::vector<std::int16_t> tone = Ramp(1000, 100);
  Mixer m;
  const std::uint32_t first = m.Start(Samples{tone.data(), 1000}, 0, 0);
  // One start too many: the first voice and kVoices more. Nothing is mixed in between, so no voice
  // has ended by itself and the last start must take the place of one.
  for (int i = 0; i < Mixer::kVoices; ++i) m.Start(Samples{tone.data(), 1000}, 0, 0);
  EXPECT_FALSE(m.Playing(first));
  EXPECT_EQ(m.Active(), Mixer::kVoices);
}

// ---- Playback under rollback ---------------------------------------------

TickSounds Of(std::initializer_list<Sound> sounds, int fighter = 0) {
  // Gives the sounds to the same fighter, in the order listed. Repeats are kept, which the test of
  // two guards in one tick depends on.
  TickSounds t;
  for (Sound s : sounds) {
    SoundEvent e;
    e.sound = s;
    e.fighter = static_cast<std::int8_t>(fighter);
    t.Add(e);
  }
  return t;
}

// A player and the sound it makes, tick by tick.
struct Stage {
  Stage() : player(TheBank()) {}
  // One tick's time of sound; returns its loudest sample.
  int Advance(int frames = kTickFrames) {
    // Two samples to a frame, left and right. Mixing is also what moves the player's clock on, so
    // ticks reported without an Advance between them share one time.
    std::vector<std::int16_t> out(2 * frames);
    player.Mix(out.data(), frames);
    int peak = 0;
    for (std::int16_t v : out) peak = std::max(peak, std::abs(static_cast<int>(v)));
    return peak;
  }
  Player player;
};

TEST(SoundPlayer, ARunAgainWithTheSameEventPlaysItOnce) {
  Stage st;
  st.player.TickRan(5, Of({Sound::Hit}), false);
  EXPECT_EQ(st.player.Voices().Active(), 1);
  st.Advance(1000);
  // The last argument says that the tick is being run again after a rollback.
  for (int again = 0; again < 3; ++again) st.player.TickRan(5, Of({Sound::Hit}), true);
  EXPECT_EQ(st.player.Voices().Active(), 1);
  // It plays on to its end from where it was, not from its start.
  const int left = TheBank().Of(Of({Sound::Hit}).events[0]).frames - 1000;
  st.Advance(left);
  EXPECT_EQ(st.player.Voices().Active(), 0);
}

TEST(SoundPlayer, ACorrectionThatTakesAnEventAwayStopsItAtOnce) {
  Stage st;
  st.player.TickRan(7, Of({Sound::KnockOut, Sound::Result}), false);
  st.Advance(2000);
  st.player.TickRan(7, Of({Sound::Result}), true);  // the guess was wrong: no knock-out
  // A stopped voice fades out first, so it is counted as gone only after kFadeFrames have been
  // mixed.
  st.Advance(Mixer::kFadeFrames);
  EXPECT_EQ(st.player.Voices().Active(), 1) << "the knock-out is gone, the result plays on";
}

TEST(SoundPlayer, AnEventOnlyACorrectionBringsStartsCutByTheTimeGone) {
  Stage st;
  st.player.TickRan(3, TickSounds{}, false);
  st.player.TickRan(4, TickSounds{}, false);
  st.Advance(2 * kTickFrames);
  // Tick 3 ran 2 ticks ago; its hit now plays from 140 ms in.
  st.player.TickRan(3, Of({Sound::RingOut}), true);
  ASSERT_EQ(st.player.Voices().Active(), 1);
  Samples ring = TheBank().Of(Of({Sound::RingOut}).events[0]);
  // The late start skips 2 * kTickFrames. Mixing all but 10 of what is left must find the voice
  // alive, and 20 more must find it ended, which fixes the skip to within a few frames.
  st.Advance(ring.frames - 2 * kTickFrames - 10);
  EXPECT_EQ(st.player.Voices().Active(), 1);
  st.Advance(20);
  EXPECT_EQ(st.player.Voices().Active(), 0) << "it ends when it would have ended";
  // One that is already over by then is not started at all.
  st.player.TickRan(4, Of({Sound::Click}, kNobody), true);
  EXPECT_EQ(st.player.Voices().Active(), 0);
}

TEST(SoundPlayer, TheSameSoundTwiceInATickIsTwoSounds) {
  Stage st;
  st.player.TickRan(1, Of({Sound::Guard, Sound::Guard}), false);
  EXPECT_EQ(st.player.Voices().Active(), 2);
  // Events are matched one for one, not by kind: one guard of the new run accounts for one voice,
  // and the other voice is stopped.
  st.player.TickRan(1, Of({Sound::Guard}), true);
  st.Advance(Mixer::kFadeFrames);
  EXPECT_EQ(st.player.Voices().Active(), 1);
}

TEST(SoundPlayer, AnotherFightersSoundIsAnotherEvent) {
  Stage st;
  st.player.TickRan(1, Of({Sound::Hit}, 0), false);
  // The fighter is part of what makes an event the same. The correction stops fighter 0's hit and
  // starts fighter 1's, leaving one voice once the fade is over.
  st.player.TickRan(1, Of({Sound::Hit}, 1), true);
  st.Advance(Mixer::kFadeFrames);
  EXPECT_EQ(st.player.Voices().Active(), 1);
}

TEST(SoundPlayer, AConfirmedTickIsHeardOnceWhateverComesAfter) {
  Stage st;
  st.player.TickRan(1, Of({Sound::Fall}), false);
  // From here on the tick is settled: the empty run below must not stop the fall, and the run
  // after it must not start a second one.
  st.player.Confirmed(1);
  st.player.TickRan(1, TickSounds{}, true);
  st.player.TickRan(1, Of({Sound::Fall}), true);
  EXPECT_EQ(st.player.Voices().Active(), 1);
}

TEST(SoundPlayer, ResetSilencesEverything) {
  Stage st;
  st.player.TickRan(1, Of({Sound::Charge, Sound::Fall}), false);
  st.player.Reset();
  // Silent from the first frame: unlike a stop, a reset leaves no fade to be heard.
  EXPECT_EQ(st.Advance(), 0);
}

// ---- The reconciler on any voices ------------------------------------------

// Voices that only write down what they were asked: "start hit/0 at 960 = 1", "stop 1".
class RecordedVoices final : public VoiceOut {
 public:
  std::uint32_t Start(const SoundEvent& e, int skip) override {
    // Ids count up from 1, and a silent start uses none up, so the numbers in the expected logs
    // stay consecutive. The attempt is logged either way, with id 0 if nothing started.
    const std::uint32_t id = silent ? 0 : ++last_;
    log.push_back("start " + std::string(EventName(e)) + "/" + std::to_string(e.fighter) + " at " +
                  std::to_string(skip) + " = " + std::to_string(id));
    return id;
  }
  void Stop(std::uint32_t voice) override { log.push_back("stop " + std::to_string(voice)); }

  bool silent = false;  // as the page with its sound off: nothing starts
  std::vector<std::string> log;

 private:
  std::uint32_t last_ = 0;
};

// One call to the reconciler. Ran and Again use all the fields, Confirm uses only the tick, and
// Bout and Mute use none of them. Mute is a toggle, so a second one turns the sound back on.
struct Step {
  enum What { Ran, Again, Confirm, Bout, Mute } what;
  std::int64_t tick = 0;
  std::vector<Sound> sounds;
  std::int64_t now = 0;  // frames
};

struct ReconcilerCase {
  const char* name;
  std::vector<Step> steps;
  std::vector<std::string> log;
};

class ReconcilerCases : public ::testing::TestWithParam<ReconcilerCase> {};

TEST_P(ReconcilerCases, StartAndStopWhatTheRunsOfATickMake) {
  RecordedVoices voices;
  Reconciler r(voices);
  for (const Step& step : GetParam().steps) {
    TickSounds sounds;
    // Fighter and variant are 0 throughout, which is why a Letter appears in the logs as
    // letter_f/0.
    for (Sound s : step.sounds) sounds.Add(SoundEvent{s, 0, 0, 0});
    switch (step.what) {
      case Step::Ran:
      case Step::Again:
        r.TickRan(step.tick, sounds, step.what == Step::Again, step.now);
        break;
      case Step::Confirm:
        r.Confirmed(step.tick);
        break;
      case Step::Bout:
        r.NewBout();
        break;
      case Step::Mute:
        voices.silent = !voices.silent;
        break;
    }
  }
  EXPECT_EQ(voices.log, GetParam().log);
}

// A late event is skipped by the time since its tick first ran: tick 3 ran at 1000 and is
// corrected at 7720, so 6720, and tick 4 ran at 4360, so 3360. After a new bout, tick 1 dates from
// 900, so a hit added at 1000 is cut by 100. In the muted case the event is remembered with id 0:
// running the tick again with sound on does not start it, and taking it away logs no stop.
INSTANTIATE_TEST_SUITE_P(
    Reconciler, ReconcilerCases,
    ::testing::Values(ReconcilerCase{"SameEventAgainIsNotRestarted",
                                     {{Step::Ran, 5, {Sound::Hit}, 100},
                                      {Step::Again, 5, {Sound::Hit}, 4000}},
                                     {"start hit/0 at 0 = 1"}},
                      ReconcilerCase{"AnEventTakenAwayStopsItsVoice",
                                     {{Step::Ran, 7, {Sound::KnockOut, Sound::Result}, 0},
                                      {Step::Again, 7, {Sound::Result}, 500}},
                                     {"start knock_out/0 at 0 = 1", "start result/0 at 0 = 2", "stop 1"}},
                      ReconcilerCase{"AnEventOnlyACorrectionBringsIsCutByTheFramesGone",
                                     {{Step::Ran, 3, {}, 1000},
                                      {Step::Ran, 4, {}, 4360},
                                      {Step::Again, 3, {Sound::RingOut}, 7720},
                                      {Step::Again, 4, {Sound::Guard}, 7720}},
                                     {"start ring_out/0 at 6720 = 1", "start guard/0 at 3360 = 2"}},
                      ReconcilerCase{"AConfirmedTickReportedAgainIsIgnored",
                                     {{Step::Ran, 1, {Sound::Fall}, 0},
                                      {Step::Confirm, 1, {}, 0},
                                      {Step::Again, 1, {}, 10},
                                      {Step::Again, 1, {Sound::Hit}, 20},
                                      {Step::Ran, 2, {Sound::Hit}, 30}},
                                     {"start fall/0 at 0 = 1", "start hit/0 at 0 = 2"}},
                      ReconcilerCase{"ANewBoutForgetsItsTicksAndTheirTimes",
                                     {{Step::Ran, 1, {Sound::Letter}, 0},
                                      {Step::Confirm, 1, {}, 0},
                                      {Step::Ran, 2, {Sound::Hit}, 100},
                                      {Step::Bout, 0, {}, 0},
                                      {Step::Ran, 1, {Sound::Letter}, 900},  // tick 1 again, of the new bout
                                      {Step::Again, 2, {}, 950},  // the old tick 2 is no longer watched
                                      {Step::Again, 1, {Sound::Letter, Sound::Hit}, 1000}},
                                     {"start letter_f/0 at 0 = 1", "start hit/0 at 0 = 2",
                                      "start letter_f/0 at 0 = 3", "start hit/0 at 100 = 4"}},
                      ReconcilerCase{"ASoundThatNeverStartedIsNeitherStoppedNorStartedAgain",
                                     {{Step::Mute, 0, {}, 0},
                                      {Step::Ran, 9, {Sound::Flash}, 0},
                                      {Step::Mute, 0, {}, 0},
                                      {Step::Again, 9, {Sound::Flash}, 50},
                                      {Step::Again, 9, {}, 60}},
                                     {"start flash/0 at 0 = 0"}}),
    [](const ::testing::TestParamInfo<ReconcilerCase>& info) { return std::string(info.param.name); });

// ---- The WAV file ----------------------------------------------------------

TEST(SoundWav, HeaderSaysStereo48kHz16Bit) {
  const std::vector<std::uint8_t> wav = WavBytes({1, -1, 2, -2});
  // A header of 44 bytes and four samples of 2 bytes each. The assertion ends the test on a short
  // file, before the fixed offsets below are read.
  ASSERT_EQ(wav.size(), 44u + 8u);
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(wav[22], 2);                                     // channels
  // Low byte first: 48000 is 0x80, 0xBB, 0, that is 128 + 187 * 256.
  EXPECT_EQ(wav[24] | wav[25] << 8 | wav[26] << 16, 48000);  // rate
  EXPECT_EQ(wav[34], 16);                                    // bits
  EXPECT_EQ(wav[40], 8);                                     // data bytes
  // The samples begin at byte 44, so the second one, -1, takes bytes 46 and 47.
  EXPECT_EQ(wav[46], 0xFF);                                  // -1, little-endian
}

}  // namespace
}  // namespace knl::sound
