// The spectators' messages: each kind reads back what was sent, and a hostile
// one is refused with its reason before any game sees it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "replay/replay_file.h"
#include "watch/feed.h"
#include "watch/spectator.h"

namespace knl::watch {
namespace {

using Bytes = std::vector<std::uint8_t>;

replay::Replay Start() {
  replay::Replay r;
  GameState s{};
  s.Life[0] = s.Life[1] = 31;
  r.start = net::VarsOf(s);
  r.ticks = 1;
  r.bout = 3;
  return r;
}

TEST(WatchMessages, ReadBackWhatWasSent) {
  Message m;
  std::string error;
  const Bytes start = StartMessage(Start());
  ASSERT_TRUE(ParseMessage(start.data(), start.size(), &m, &error)) << error;
  EXPECT_EQ(m.kind, Message::Kind::Start);
  EXPECT_EQ(m.start.bout, 3u);

  const Bytes tick = TickMessage(17, {{17, true, 100}, {17, false, 68}});
  ASSERT_TRUE(ParseMessage(tick.data(), tick.size(), &m, &error)) << error;
  EXPECT_EQ(m.kind, Message::Kind::Tick);
  EXPECT_EQ(m.tick, 17u);
  ASSERT_EQ(m.keys.size(), 2u);
  EXPECT_EQ(m.keys[0], (replay::Event{17, true, 100}));
  EXPECT_EQ(m.keys[1], (replay::Event{17, false, 68}));

  const Bytes caught = CatchUpMessage(40, {{3, true, 100}, {3, false, 68}, {40, false, 100}});
  ASSERT_TRUE(ParseMessage(caught.data(), caught.size(), &m, &error)) << error;
  EXPECT_EQ(m.kind, Message::Kind::CatchUp);
  EXPECT_EQ(m.tick, 40u);
  ASSERT_EQ(m.keys.size(), 3u);
  EXPECT_EQ(m.keys[1], (replay::Event{3, false, 68}));
  EXPECT_EQ(m.keys[2], (replay::Event{40, false, 100}));
  const Bytes nothing_yet = CatchUpMessage(0, {});
  ASSERT_TRUE(ParseMessage(nothing_yet.data(), nothing_yet.size(), &m, &error)) << error;
  EXPECT_EQ(m.tick, 0u);
  EXPECT_TRUE(m.keys.empty());

  const Bytes end = EndMessage(250, 0x0123456789ABCDEFull);
  ASSERT_TRUE(ParseMessage(end.data(), end.size(), &m, &error)) << error;
  EXPECT_EQ(m.kind, Message::Kind::End);
  EXPECT_EQ(m.tick, 250u);
  EXPECT_EQ(m.final_sum, 0x0123456789ABCDEFull);
}

struct Hostile {
  const char* name;
  Bytes bytes;
  const char* message;
};

class HostileMessage : public testing::TestWithParam<Hostile> {};

TEST_P(HostileMessage, IsRefusedWithItsReason) {
  Message m;
  m.tick = 99;
  std::string error;
  EXPECT_FALSE(ParseMessage(GetParam().bytes.data(), GetParam().bytes.size(), &m, &error));
  EXPECT_EQ(error.rfind(GetParam().message, 0), 0u) << error;
  EXPECT_EQ(m.tick, 99u) << "a refused message leaves the result alone";
}

Bytes Shortened(Bytes b) {
  b.pop_back();
  return b;
}

Bytes Changed(Bytes b, std::size_t at, std::uint8_t value) {
  b[at] = value;
  return b;
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostileMessage,
    testing::Values(Hostile{"Empty", {}, "an empty message"},
                    Hostile{"UnknownKind", {'Z', 1, 2}, "a message of unknown kind 90"},
                    Hostile{"TickCutShort", {'T', 1, 0}, "a tick message of 3 bytes"},
                    Hostile{"TickCountBeyondItsKeys", Changed(TickMessage(5, {{5, true, 100}}), 5, 2),
                            "a tick message of 8 bytes"},
                    Hostile{"KeyNeitherPressedNorReleased", Changed(TickMessage(5, {{5, true, 100}}), 6, 7),
                            "a tick message with a key neither pressed nor released"},
                    Hostile{"EndCutShort", Shortened(EndMessage(1, 2)), "an end message of 12 bytes"},
                    Hostile{"CatchUpCutShort", Shortened(CatchUpMessage(5, {{5, true, 100}})),
                            "a catch-up message of 14 bytes"},
                    Hostile{"CatchUpCountBeyondTheBound",
                            Changed(CatchUpMessage(5, {}), 7, 0x10),  // 0x100000 keys claimed
                            "a catch-up message of 9 bytes"},
                    Hostile{"CatchUpKeyAfterItsTicks", CatchUpMessage(5, {{6, true, 100}}),
                            "a catch-up message with a key out of its ticks"},
                    Hostile{"CatchUpKeysOutOfOrder", CatchUpMessage(9, {{6, true, 100}, {5, true, 68}}),
                            "a catch-up message with a key out of its ticks"},
                    Hostile{"CatchUpKeyAtTickZero", CatchUpMessage(9, {{0, true, 100}}),
                            "a catch-up message with a key out of its ticks"},
                    Hostile{"CatchUpKeyNeitherPressedNorReleased",
                            Changed(CatchUpMessage(5, {{5, true, 100}}), 13, 2),
                            "a catch-up message with a key out of its ticks"},
                    Hostile{"CatchUpBeyondABout", Changed(CatchUpMessage(5, {}), 4, 0x7F),
                            "a catch-up of 2130706437 ticks"},
                    Hostile{"StartDamaged", Changed(StartMessage(Start()), 20, 0xFF),
                            "the replay is damaged: its checksum does not match its bytes"}),
    [](const testing::TestParamInfo<Hostile>& info) { return info.param.name; });

}  // namespace
}  // namespace knl::watch
