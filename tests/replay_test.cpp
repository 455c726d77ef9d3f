// The replay file: what it keeps comes back whole, every hostile file is
// refused with its own one-line reason, and a kept bout plays back only as
// it was recorded.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/fight.h"
#include "engine/keyboard.h"
#include "engine/match.h"
#include "engine/menus.h"
#include "engine/select.h"
#include "engine/startup.h"
#include "replay/player.h"
#include "replay/recorder.h"
#include "replay/replay_file.h"

namespace knl::replay {
namespace {

using Bytes = std::vector<std::uint8_t>;

const std::string kSheet = std::string(KNL_BUILD_DIR) + "/KNLumdra.bmp";

// A replay whose fields are all in range, with a few events.
Replay Sample() {
  Replay r;
  r.p1 = 2;
  r.p2 = 1;
  r.cpu = 1;
  r.seed = 0x1234567890ABCDEFull;
  r.select_ticks = 3;
  r.bout = 2;
  r.first_tick = 400;
  r.random_state = 99;
  GameState s{};
  s.Chara[0] = 2;
  s.Chara[1] = 1;
  s.Cpu[0] = 1;
  s.Life[0] = s.Life[1] = 31;
  s.Face[0] = -1;
  s.Face[1] = 1;
  s.X[0] = 352;
  s.Wins[1] = 4;
  r.start = net::VarsOf(s);
  r.pen.fill = 0xFFFFFF;
  r.pen.x = 312.5f;
  r.pen.font_name = "ＭＳ 明朝";
  r.stage_sum = 5;
  r.sheet_sum = 6;
  r.ticks = 300;
  r.events = {{1, true, 100}, {1, false, 100}, {14, true, 68}, {300, false, 68}};
  r.final_sum = 0xFEDCBA9876543210ull;
  return r;
}

// Puts the length and the checksum of a changed file right again, so that
// only the change itself is refused.
Bytes Resealed(Bytes b) {
  const auto length = static_cast<std::uint32_t>(b.size());
  for (int i = 0; i < 4; ++i) b[5 + i] = static_cast<std::uint8_t>(length >> (8 * i));
  std::uint32_t h = 2166136261u;
  for (std::size_t i = 0; i + 4 < b.size(); ++i) h = (h ^ b[i]) * 16777619u;
  for (int i = 0; i < 4; ++i) b[b.size() - 4 + i] = static_cast<std::uint8_t>(h >> (8 * i));
  return b;
}

Bytes EncodedWith(void (*change)(Replay&)) {
  Replay r = Sample();
  change(r);
  return Encode(r);
}

// The event count of a replay without events sits just before the final
// checksum and the file's checksum; the count is replaced by `count`.
Bytes WithEventCount(std::uint64_t count) {
  Replay r = Sample();
  r.events.clear();
  Bytes b = Encode(r);
  b.erase(b.end() - 13);
  Bytes varint;
  for (; count >= 0x80; count >>= 7) varint.push_back(static_cast<std::uint8_t>(count | 0x80));
  varint.push_back(static_cast<std::uint8_t>(count));
  b.insert(b.end() - 12, varint.begin(), varint.end());
  return Resealed(b);
}

TEST(ReplayFile, KeepsEveryFieldAndIsSmall) {
  const Replay r = Sample();
  const Bytes b = Encode(r);
  Replay back;
  std::string error;
  ASSERT_TRUE(Decode(b.data(), b.size(), &back, &error)) << error;
  EXPECT_EQ(back.game_version, r.game_version);
  EXPECT_EQ(back.p1, 2);
  EXPECT_EQ(back.p2, 1);
  EXPECT_EQ(back.cpu, 1);
  EXPECT_EQ(back.seed, r.seed);
  EXPECT_EQ(back.select_ticks, 3u);
  EXPECT_EQ(back.bout, 2u);
  EXPECT_EQ(back.first_tick, 400u);
  EXPECT_EQ(back.random_state, 99u);
  for (int i = 0; i < net::kStateVars; ++i) EXPECT_EQ(back.start.v[i], r.start.v[i]) << i;
  EXPECT_EQ(back.pen, r.pen);
  EXPECT_EQ(back.stage_sum, 5u);
  EXPECT_EQ(back.sheet_sum, 6u);
  EXPECT_EQ(back.ticks, 300u);
  EXPECT_EQ(back.events, r.events);
  EXPECT_EQ(back.final_sum, r.final_sum);
  EXPECT_EQ(Encode(back), b);
  EXPECT_LT(b.size(), 180u);
}

TEST(ReplayFile, ABoutOfKeysFitsInAFewHundredBytes) {
  Replay r = Sample();
  r.events.clear();
  for (std::uint32_t t = 14; t < 300; t += 3) r.events.push_back({t, t % 2 == 0, 100});
  EXPECT_LT(Encode(r).size(), 400u) << r.events.size() << " events";
}

struct Hostile {
  const char* name;
  Bytes bytes;
  std::string message;
};

std::vector<Hostile> HostileFiles() {
  const Bytes good = Encode(Sample());
  Bytes flipped = good;
  flipped[good.size() / 2] ^= 0x10;
  Bytes longer = good;
  longer.push_back(0);
  Bytes version = good;
  version[4] = 2;
  Bytes huge = good;
  huge.resize(kMaxFileBytes + 1);
  Bytes overlong = good;
  overlong.insert(overlong.begin() + 9, {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01});
  Bytes padded = good;
  padded[9] |= 0x80;
  padded.insert(padded.begin() + 10, 0x00);
  return {
      {"Empty", {}, "the replay file is empty"},
      {"WrongMagic", {'G', 'I', 'F', '8', '9', 'a'}, "not a replay file (it does not start with \"KNLR\")"},
      {"HeaderCut", Bytes(good.begin(), good.begin() + 6),
       "the replay is truncated: 6 bytes, not even its header"},
      {"Truncated", Bytes(good.begin(), good.begin() + 40),
       "the replay is truncated: 40 of its " + std::to_string(good.size()) + " bytes"},
      {"Oversized", huge, "not a replay: larger than 4 MiB"},
      {"WrongVersion", version, "the replay has format version 2; this game reads version 1"},
      {"Corrupted", flipped, "the replay is damaged: its checksum does not match its bytes"},
      {"BytesAfterItsEnd", longer, "the replay is damaged: its length field says"},
      {"OverlongNumber", Resealed(overlong), "the replay's game version is too large a number"},
      {"PaddedNumber", Resealed(padded),
       "the replay's game version is a number not written in its shortest form"},
      {"UnprintableVersion", EncodedWith([](Replay& r) { r.game_version = "1.0\n"; }),
       "the replay's game version holds a character that is not printable"},
      {"NoSuchFighter", EncodedWith([](Replay& r) { r.p1 = 7; }), "the replay's Player 1 is 7, not 0..2"},
      {"NoSuchComputerSetting", EncodedWith([](Replay& r) { r.cpu = 4; }),
       "the replay's computer setting is 4, not 0..3"},
      {"ZeroBout", EncodedWith([](Replay& r) { r.bout = 0; }), "the replay's bout number is 0"},
      {"ImpossibleState", EncodedWith([](Replay& r) { r.start.v[0] = 99; }),
       "the replay's game state is impossible"},
      {"StateAgainstHeader", EncodedWith([](Replay& r) { r.p2 = 0; }),
       "the replay's game state disagrees with its fighters or computer setting"},
      {"PenOffTheScreen", EncodedWith([](Replay& r) { r.pen.y = 1e9f; }),
       "the replay's pen is not a number of the screen"},
      {"PenNotANumber", EncodedWith([](Replay& r) { r.pen.font_size = std::nanf(""); }),
       "the replay's pen is not a number of the screen"},
      {"NoSuchColour", EncodedWith([](Replay& r) { r.pen.back = 0x1000000; }),
       "the replay's pen is 16777216, not 0..16777215"},
      {"NoTicks", EncodedWith([](Replay& r) { r.ticks = 0; }), "the replay's length in ticks is 0, not 1.."},
      {"AbsurdTicks", EncodedWith([](Replay& r) { r.ticks = kMaxTicks + 1; }),
       "the replay's length in ticks is 10000001"},
      {"AbsurdEventCount", WithEventCount(kMaxEvents + 1),
       "the replay's event count is 1048577, not 0..1048576"},
      {"CountBeyondTheFile", WithEventCount(1000),
       "the replay's event count is 1000, more than its 8 remaining bytes can hold"},
      {"EventAfterTheLastTick", EncodedWith([](Replay& r) { r.events.back().tick = 301; }),
       "the replay's events put event 4 at tick 301, outside the bout's ticks 1..300"},
      {"EventBeforeTheFirstTick", EncodedWith([](Replay& r) { r.events.front().tick = 0; }),
       "the replay's events put event 1 at tick 0"},
      {"TickRunningBackwards", EncodedWith([](Replay& r) { r.events[2].tick = 0; }),
       "the replay's events is "},
      {"CrowdedTick", EncodedWith([](Replay& r) {
         r.events.assign(kMaxEventsPerTick + 1, Event{5, true, 100});
       }),
       "the replay's events hold more than 128 events at tick 5"},
  };
}

class HostileFile : public testing::TestWithParam<Hostile> {};

TEST_P(HostileFile, IsRefusedWithItsReason) {
  const Hostile& h = GetParam();
  Replay r = Sample();
  r.ticks = 7;
  std::string error;
  EXPECT_FALSE(Decode(h.bytes.data(), h.bytes.size(), &r, &error));
  EXPECT_EQ(error.rfind(h.message, 0), 0u) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos);
  EXPECT_EQ(r.ticks, 7u) << "a refused file leaves the replay alone";
}

INSTANTIATE_TEST_SUITE_P(Table, HostileFile, testing::ValuesIn(HostileFiles()),
                         [](const testing::TestParamInfo<Hostile>& info) { return info.param.name; });

TEST(ReplayFile, LoadNamesTheFile) {
  std::string error;
  Replay r;
  EXPECT_FALSE(LoadReplay("/nonexistent/bout\x01.knlr", &r, &error));
  EXPECT_EQ(error, "/nonexistent/bout?.knlr: no such replay file");
  const std::string file = testing::TempDir() + "replay_load_test_" + std::to_string(::getpid()) + ".knlr";
  ASSERT_TRUE(SaveReplay(file, Sample(), &error)) << error;
  ASSERT_TRUE(LoadReplay(file, &r, &error)) << error;
  EXPECT_EQ(r.events, Sample().events);
}

// The files of the fuzzer's seed corpus are replays of this format.
TEST(ReplayFile, TheSeedFilesRead) {
  int files = 0;
  for (const char* name : {"seed-watch", "seed-keys", "seed-cut-off"}) {
    Replay r;
    std::string error;
    EXPECT_TRUE(LoadReplay(std::string(KNL_SOURCE_DIR) + "/tests/data/replay/" + name + ".knlr", &r, &error))
        << error;
    files += r.ticks > 0;
  }
  EXPECT_EQ(files, 3);
}

// ---------------------------------------------------------------------------
// A bout kept by the recorder from a headless game, and played back.

struct Headless {
  explicit Headless(std::uint64_t seed) : generator(seed), game(generator, shell) {}
  SplitMixRandom generator;
  Shell shell;
  Game game;
};

// Plays a bout of ZAN against MYU from `seed`, Player 1 on the computer and
// Player 2 walking in and kicking, and keeps it.
Replay RecordBout(std::uint64_t seed) {
  auto h = std::make_unique<Headless>(seed);
  std::string error;
  EXPECT_TRUE(Startup(h->game, kSheet, &error)) << error;
  for (int k = 0; k < 5; ++k) Timer2Tick(h->game);
  ClickCom(h->game, 1);
  ClickPlayer1(h->game, 2);
  ClickPlayer2(h->game, 1);
  Recorder recorder;
  recorder.Begin(h->game, h->generator.State(), seed, 1, 1, 5);
  ClickBegin(h->game);
  recorder.Begun(h->game);
  for (std::int64_t tick = 1; tick < 5000; ++tick) {
    const int code = tick % 20 < 10 ? 71 : 67;  // G walks right, C kicks
    if (tick % 5 == 0) {
      KeyDown(h->game.s, code);
      recorder.Key(tick, code, true);
    }
    FightTick(h->game);
    if (h->game.s.Over != 0) {
      EXPECT_TRUE(recorder.End(h->game, h->generator.State(), tick, &error)) << error;
      MatchEnd(h->game);
      break;
    }
  }
  EXPECT_TRUE(recorder.HasLast());
  return recorder.Last();
}

TEST(ReplayPlayer, AKeptBoutPlaysBackAsRecorded) {
  const Replay r = RecordBout(21);
  EXPECT_GT(r.ticks, 13u);
  EXPECT_EQ(r.p1, 2);
  EXPECT_EQ(r.cpu, 1);
  std::string error;
  EXPECT_TRUE(Verify(r, kSheet, &error)) << error;
  Replay back;
  const Bytes b = Encode(r);
  ASSERT_TRUE(Decode(b.data(), b.size(), &back, &error)) << error;
  EXPECT_TRUE(Verify(back, kSheet, &error)) << error;
}

struct Changed {
  const char* name;
  void (*change)(Replay&);
  const char* message;
};

class ChangedReplay : public testing::TestWithParam<Changed> {};

TEST_P(ChangedReplay, IsNamedNotShown) {
  static const Replay recorded = RecordBout(21);
  Replay r = recorded;
  GetParam().change(r);
  std::string error;
  EXPECT_FALSE(Verify(r, kSheet, &error));
  EXPECT_EQ(error.rfind(GetParam().message, 0), 0u) << error;
}

INSTANTIATE_TEST_SUITE_P(Table, ChangedReplay,
                         testing::Values(Changed{"FinalState", [](Replay& r) { r.final_sum ^= 1; },
                                                 "the replay no longer plays back as recorded"},
                                         Changed{"AKeyLess",
                                                 [](Replay& r) { r.events.erase(r.events.begin() + 3); },
                                                 "the replay no longer plays back as recorded"},
                                         Changed{"Stage", [](Replay& r) { r.stage_sum ^= 1; },
                                                 "the replay's stage is not the one"},
                                         Changed{"Sheet", [](Replay& r) { r.sheet_sum ^= 1; },
                                                 "the replay was recorded with another sprite sheet"}),
                         [](const testing::TestParamInfo<Changed>& info) { return info.param.name; });

}  // namespace
}  // namespace knl::replay
