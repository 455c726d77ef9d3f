// The session's parts at their edges, where whole runs seldom go: the round
// trip's terms and messages overtaken on the way, the acknowledgement window,
// the input window, the snapshot window, a bout that a correction ends early,
// the reliable stream's order under jitter, and the input delay.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/keyboard.h"
#include "engine/match.h"
#include "engine/startup.h"
#include "net/clock.h"
#include "net/input_queue.h"
#include "net/link_emulator.h"
#include "net/memory_link.h"
#include "net/rollback.h"
#include "net/session.h"
#include "net/time_sync.h"
#include "support/fixtures.h"

namespace knl::net {
namespace {

TEST(TimeSync, TheRoundTripIsTheEchosAgeLessTheTimeItWasHeld) {
  TimeSync sync;
  // Stamped 900 here, held 30 ms there, back at 1000: 70 ms on the wire.
  sync.Heard(1000, 5000, 900, 30, 0);
  EXPECT_DOUBLE_EQ(sync.RoundTripMs(), 70.0);
  EXPECT_EQ(sync.EchoStamp(), 5000u);
  EXPECT_EQ(sync.HeldMs(1012), 12);
  // Smoothed: a later sample moves it by an eighth.
  sync.Heard(2000, 6000, 1850, 0, 0);
  EXPECT_DOUBLE_EQ(sync.RoundTripMs(), (7 * 70.0 + 150) / 8);
}

TEST(TimeSync, AMessageOvertakenOnTheWayMovesNothing) {
  TimeSync sync;
  sync.Heard(1000, 5000, 960, 0, 120);
  // An older message, stamped before the last, arrives after it.
  sync.Heard(1010, 4990, 700, 0, 110);
  EXPECT_DOUBLE_EQ(sync.RoundTripMs(), 40.0);
  EXPECT_EQ(sync.EchoStamp(), 5000u) << "the echo stays the newest stamp";
  EXPECT_EQ(sync.HeldMs(1010), 10) << "held since the newest arrived";
  // The other side's tick figure stays the newer one: 120, plus half the round trip in flight.
  EXPECT_EQ(sync.AheadBy(1000, 130, 10), 8);
}

TEST(TimeSync, TheSideAheadIsTheOneWhoseTickLeadsTheOthersByTheTimeInFlight) {
  TimeSync sync;
  sync.Heard(1000, 1, 960, 0, 100);  // 40 ms round trip: the figure is 20 ms old on arrival
  EXPECT_EQ(sync.AheadBy(1000, 102, 10), 0);
  EXPECT_EQ(sync.AheadBy(1030, 108, 10), 3) << "30 ms later the other has run three more";
  EXPECT_EQ(sync.AheadBy(1000, 300, 10), 0) << "a figure from before this bout says nothing";
}

TEST(OutgoingInputs, EveryMessageStartsAtTheOldestTheOtherSideLacks) {
  OutgoingInputs out;
  EXPECT_EQ(out.FirstToSend(5), 1);
  out.Acknowledged(10, 500);
  // However far behind the acknowledgement is, the tick the other needs next comes first.
  EXPECT_EQ(out.FirstToSend(500), 11);
  out.Acknowledged(7, 500);
  EXPECT_EQ(out.AckedUpTo(), 10) << "an older acknowledgement changes nothing";
  out.Acknowledged(501, 500);
  EXPECT_EQ(out.AckedUpTo(), 10) << "an acknowledgement of what was never sent is forged";
  out.Acknowledged(500, 500);
  EXPECT_EQ(out.FirstToSend(500), 501);
}

TEST(InputLog, TicksAreTakenWithinHalfTheWindowOfTheLastKnown) {
  InputLog log;
  const TickInput none{};
  const std::int64_t half = InputLog::kWindow / 2;
  EXPECT_EQ(log.Add(1, half + 1, none), InputLog::Added::OutOfWindow);
  EXPECT_EQ(log.Add(1, half, none), InputLog::Added::New);
  for (std::int64_t t = 1; t < half; ++t) log.Add(1, t, none);
  EXPECT_EQ(log.KnownUpTo(1), half);
  EXPECT_EQ(log.Add(1, 2 * half, none), InputLog::Added::New) << "the window moved with what is known";
  EXPECT_EQ(log.Add(1, 2 * half + 1, none), InputLog::Added::OutOfWindow) << "beyond the gap's half window";
}

// A game on the fixture sheet, on the generator a session or rollback restores.
struct TestGame {
  explicit TestGame(std::uint64_t seed) : rnd(seed), g(rnd, shell) {
    std::string error;
    EXPECT_TRUE(Startup(g, test::FixtureSheetFile(), &error)) << error;
  }
  SplitMixRandom rnd;
  test::RecordingShell shell;
  Game g;
};

// A rollback on the fixture game whose runner only ends the bout: at `end_at`
// when Player 2 has a key there.
struct Frames {
  Frames()
      : game(5),
        rollback(game.g, game.rnd, [this](std::int64_t tick, const TickInput&, const TickInput& p2, bool) {
          if (tick == end_at && !p2.Empty()) game.g.s.Over = 1;
          ++game.g.s.Wins[0];  // every run changes the state
        }) {
    ClickBegin(game.g);
  }
  TestGame game;
  std::int64_t end_at = 0;
  Rollback rollback;
};

TickInput Key(int code) {
  TickInput in;
  in.Add(code, true);
  return in;
}

TEST(Rollback, SnapshotsReachBackTheirWindowAndNoFurther) {
  Frames f;
  f.rollback.StartBout(1);
  for (std::int64_t t = 1; t <= 40; ++t) {
    f.rollback.Inputs().Add(0, t, TickInput{});
    f.rollback.Inputs().Add(1, t, TickInput{});
    f.rollback.RunNext();
  }
  EXPECT_NE(f.rollback.Before(41 - Rollback::kSnapshots), nullptr);
  EXPECT_EQ(f.rollback.Before(40 - Rollback::kSnapshots), nullptr) << "its slot holds a later tick";
  EXPECT_EQ(f.rollback.Before(41), nullptr) << "not run yet";
  EXPECT_TRUE(f.rollback.Replay(Rollback::kSnapshots));
  EXPECT_FALSE(f.rollback.Replay(Rollback::kSnapshots + 1));
}

// A correction that ends the bout early leaves the guesses of the ticks past
// its end behind; their slots must not be read as older ticks' guesses.
TEST(Rollback, ABoutEndedByACorrectionSettlesOnItsLastTick) {
  Frames f;
  f.end_at = 20;
  f.rollback.StartBout(1);
  for (std::int64_t t = 1; t <= 40; ++t) f.rollback.Inputs().Add(0, t, TickInput{});
  // Player 2 known with keys up to 12, nothing up to 19: ticks 20..27 run on guesses.
  for (std::int64_t t = 1; t <= 19; ++t) f.rollback.Inputs().Add(1, t, t <= 12 ? Key(vk::kG) : TickInput{});
  while (f.rollback.CanRun(1)) f.rollback.RunNext();
  ASSERT_EQ(f.rollback.Next(), 28);
  EXPECT_EQ(f.rollback.Confirmed(), 19);
  // Tick 20's real key ends the bout there.
  f.rollback.Inputs().Add(1, 20, Key(vk::kX));
  EXPECT_EQ(f.rollback.Correct(), 1);
  EXPECT_EQ(f.rollback.Next(), 21);
  EXPECT_EQ(f.game.g.s.Over, 1);
  EXPECT_EQ(f.rollback.Confirmed(), 20);
  EXPECT_EQ(f.rollback.Correct(), 0) << "nothing left to run again";
  // The next bout starts clean on the same tick numbers.
  f.game.g.s.Over = 0;
  f.rollback.StartBout(21);
  for (std::int64_t t = 21; t <= 30; ++t) f.rollback.Inputs().Add(1, t, TickInput{});
  for (int i = 0; i < 5; ++i) f.rollback.RunNext();
  EXPECT_EQ(f.rollback.Confirmed(), 25);
}

TEST(LinkEmulator, ReliableMessagesKeepTheirOrderThroughAnyJitter) {
  LinkConditions c;
  c.delay_ms = 100;
  c.jitter_ms = 90;
  c.seed = 3;
  LinkEmulator emulator(c);
  for (std::uint8_t i = 0; i < 50; ++i) {
    emulator.Send(1000 + i, true, {i});
    emulator.Send(1000 + i, false, {static_cast<std::uint8_t>(100 + i)});
  }
  std::vector<int> reliable;
  bool unreliable_reordered = false;
  int last_unreliable = -1;
  for (const LinkEmulator::Held& h : emulator.Due(UINT64_MAX)) {
    if (h.reliable) {
      reliable.push_back(h.bytes[0]);
    } else {
      unreliable_reordered |= h.bytes[0] < last_unreliable;
      last_unreliable = h.bytes[0];
    }
  }
  ASSERT_EQ(reliable.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(reliable[i], i);
  EXPECT_TRUE(unreliable_reordered) << "the jitter does swap the others";
}

// The link in memory does what the table test counts on: it repeats, reorders
// and drops unreliable messages, keeps the reliable ones in order, and a span
// of silence drops what is sent in it but holds reliable ones until it ends.
TEST(MemoryLink, RepeatsReordersAndFallsSilentAsTold) {
  SimClock clock;
  const std::uint64_t start = clock.NowMs();
  MemoryConditions way;
  way.link.delay_ms = 50;
  way.link.jitter_ms = 20;
  way.link.seed = 9;
  way.duplicate = 0.3;
  way.reorder = 0.3;
  way.silences.push_back({start + 500, start + 700});
  MemoryLinkPair link(clock, MemoryConditions{}, way);
  std::string error;
  ASSERT_TRUE(link.Host().Listen("", 0, &error));
  ASSERT_TRUE(link.Guest().Connect("127.0.0.1", kDefaultPort, &error));
  std::vector<int> unreliable, reliable;
  std::vector<std::uint64_t> reliable_at;
  int connected = 0;
  for (std::uint64_t ms = 0; ms < 1500; ++ms) {
    if (ms < 800 && ms % 10 == 0) {
      const auto n = static_cast<std::uint8_t>(ms / 10);
      link.Guest().Send({0, n}, false);
      link.Guest().Send({1, n}, true);
    }
    LinkEvent e;
    while (link.Host().Poll(0, &e)) {
      if (e.kind == LinkEvent::Kind::Connected) ++connected;
      if (e.kind != LinkEvent::Kind::Message) continue;
      (e.bytes[0] == 1 ? reliable : unreliable).push_back(e.bytes[1]);
      if (e.bytes[0] == 1) reliable_at.push_back(clock.NowMs() - start);
    }
    clock.AdvanceTo(start + ms + 1);
  }
  EXPECT_EQ(connected, 1);
  ASSERT_EQ(reliable.size(), 80u) << "every reliable message arrives";
  for (int n = 0; n < 80; ++n) EXPECT_EQ(reliable[n], n);
  for (int n = 50; n < 70; ++n) EXPECT_GE(reliable_at[n], 700u) << "held until the silence is over";
  std::map<int, int> copies;
  bool reordered = false;
  for (std::size_t i = 0; i < unreliable.size(); ++i) {
    ++copies[unreliable[i]];
    reordered |= i > 0 && unreliable[i] < unreliable[i - 1];
  }
  EXPECT_TRUE(reordered);
  EXPECT_TRUE(std::any_of(copies.begin(), copies.end(), [](const auto& c) { return c.second > 1; }));
  for (int n = 50; n < 70; ++n) EXPECT_EQ(copies.count(n), 0u) << "sent into the silence";
}

// Two sessions on a link in memory and a simulated clock, the computer
// playing neither side: the keys each side presses land on its ticks.
struct KeySide final : SessionEvents {
  explicit KeySide(std::uint64_t seed) : game(seed) {}
  void Welcomed(std::uint64_t seed) override {
    game.rnd.SetState(seed);
    std::string error;
    EXPECT_TRUE(Startup(game.g, test::FixtureSheetFile(), &error)) << error;
  }
  void AfterTick(std::int64_t tick, const TickInput& p1, const TickInput& p2, bool) override {
    ran[tick][0] = p1;
    ran[tick][1] = p2;
  }
  void Confirmed(std::int64_t tick) override { confirmed = tick; }
  TestGame game;
  std::map<std::int64_t, TickInput[2]> ran;
  std::int64_t confirmed = 0;
};

// A host and a guest of 10 ms ticks over a memory link of `delay_ms` each
// way, both with the same input delay.
struct KeyPair {
  KeyPair(std::uint64_t delay_ms, int input_delay)
      : way(Way(delay_ms)),
        h(host.game.g, host.game.rnd, host, Settings(Role::Host, input_delay), link.Host(), clock),
        g(guest.game.g, guest.game.rnd, guest, Settings(Role::Guest, input_delay), link.Guest(), clock) {}

  static MemoryConditions Way(std::uint64_t delay_ms) {
    MemoryConditions way;
    way.link.delay_ms = delay_ms;
    return way;
  }
  static SessionSettings Settings(Role role, int input_delay) {
    SessionSettings s;
    s.role = role;
    if (role == Role::Host) s.seed = 31;  // the host's stage was drawn from it
    s.tick_ms = 10;
    s.input_delay = input_delay;
    return s;
  }

  // Both sides on simulated time until `done`, `each` after every step; a bounded number of steps.
  bool RunUntil(
      const std::function<bool()>& done, const std::function<void()>& each = [] {}) {
    for (int i = 0; i < 20000 && !done(); ++i) {
      h.Update(0);
      g.Update(0);
      each();
      clock.AdvanceTo(std::min({h.WakeAtMs(), g.WakeAtMs(), link.NextArrivalMs()}));
    }
    return done();
  }
  // Both open, then both ready for the host's first bout.
  bool Meet(std::string* error) {
    return h.Open(error) && g.Open(error) &&
           RunUntil([&] { return h.phase() == Session::Phase::Ready && g.phase() == Session::Phase::Ready; });
  }

  SimClock clock;
  MemoryConditions way;
  MemoryLinkPair link{clock, way, way};
  KeySide host{31}, guest{77};
  Session h, g;
};

class InputDelay : public testing::TestWithParam<int> {};

TEST_P(InputDelay, AKeyLandsThatManyTicksAfterTheTickItWasPressedBefore) {
  const int delay = GetParam();
  KeyPair pair(15, delay);
  Session &h = pair.h, &g = pair.g;
  std::string error;
  ASSERT_TRUE(pair.Meet(&error)) << error;
  ASSERT_TRUE(h.Begin());
  ASSERT_TRUE(pair.RunUntil([&] { return h.NextTick() > 20 && g.NextTick() > 20; }));
  const std::int64_t host_next = h.NextTick();
  const std::int64_t guest_next = g.NextTick();
  h.LocalKey(vk::kNumpad6, true);
  g.LocalKey(vk::kD, true);  // Player 2's key, from either key set
  ASSERT_TRUE(pair.RunUntil(
      [&] { return pair.host.confirmed > host_next + 10 && pair.guest.confirmed > guest_next + 10; }));
  for (const KeySide* side : {&pair.host, &pair.guest}) {
    EXPECT_EQ(side->ran.at(host_next + delay)[0].count, 1) << "the host's key";
    EXPECT_EQ(side->ran.at(host_next + delay - 1)[0].count, 0);
    EXPECT_EQ(side->ran.at(guest_next + delay)[1].count, 1) << "the guest's key";
    EXPECT_EQ(side->ran.at(guest_next + delay - 1)[1].count, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Ticks, InputDelay, testing::Values(0, 1, 2, 3));

// A round trip of 600 ms is beyond the guesses' reach at 10 ms ticks: each
// side waits for the other's inputs, says so, sleeps meanwhile (its next
// wake is never now) and goes on by itself once they arrive.
TEST(Waiting, BeyondTheGuessesASideSleepsSaysWaitingAndGoesOn) {
  KeyPair pair(300, 0);
  Session &h = pair.h, &g = pair.g;
  std::string error;
  ASSERT_TRUE(pair.Meet(&error)) << error;
  int waiting_seen = 0;
  bool spun = false;
  const auto watch = [&] {
    for (const Session* s : {&h, &g}) {
      if (s->InBout() && s->Waiting()) {
        ++waiting_seen;
        spun |= s->WakeAtMs() <= pair.clock.NowMs();
      }
    }
  };
  ASSERT_TRUE(h.Begin());
  const std::uint64_t start = pair.clock.NowMs();
  ASSERT_TRUE(
      pair.RunUntil([&] { return pair.host.confirmed >= 200 && pair.guest.confirmed >= 200; }, watch));
  EXPECT_GT(waiting_seen, 0) << "the title never said waiting";
  EXPECT_FALSE(spun) << "a waiting side wanted to act at once";
  EXPECT_GT(h.StalledTicks(), 0);
  EXPECT_FALSE(h.Over() || g.Over());
  // Eight ticks per round trip, and no worse than half again.
  EXPECT_LE(pair.clock.NowMs() - start, 200 / kMaxPrediction * 600 * 3 / 2);
}

}  // namespace
}  // namespace knl::net
