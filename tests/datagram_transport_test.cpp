// The session's transport over the game's own datagram link: two sessions,
// each on one, over a wire in memory (delay, jitter, loss, repeats and
// reordering) and a simulated clock, play a whole short run and confirm the
// same ticks with the same states; a source that closes, a goodbye from a
// side that cannot wait, and a meeting opened the wrong way round end with
// their reasons. Linked without ENet: the page builds the same code.
#include "net/datagram_transport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/keyboard.h"
#include "engine/startup.h"
#include "net/checksum.h"
#include "net/session.h"
#include "support/fixtures.h"

namespace knl::net {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct WireConditions {
  const char* name;
  int delay_ms;
  int jitter_ms;
  double loss;       // every datagram, reliable ones too: the link resends those
  double duplicate;  // arrives twice
  std::uint32_t seed;
};

// One direction: datagrams arrive after the delay, or are lost or repeated;
// jitter reorders them. The far end reads what is due by the clock's time.
class Wire final : public DatagramLink::Output, public DatagramSource {
 public:
  Wire(const WireConditions& c, const SimClock& clock) : c_(c), random_(c.seed), clock_(clock) {}

  void SendDatagram(const std::uint8_t* data, std::size_t size) override {
    if (cut || Chance(c_.loss)) return;
    const int copies = Chance(c_.duplicate) ? 2 : 1;
    for (int i = 0; i < copies; ++i) {
      std::uint64_t due = clock_.NowMs() + static_cast<std::uint64_t>(c_.delay_ms);
      if (c_.jitter_ms) due += random_() % static_cast<unsigned>(c_.jitter_ms + 1);
      flight_.insert(std::upper_bound(flight_.begin(), flight_.end(), due,
                                      [](std::uint64_t d, const Flight& f) { return d < f.due; }),
                     Flight{due, Bytes(data, data + size)});
    }
  }
  bool Receive(int, Bytes* datagram) override {
    if (flight_.empty() || flight_.front().due > clock_.NowMs()) return false;
    *datagram = std::move(flight_.front().bytes);
    flight_.pop_front();
    return true;
  }
  bool Closed() const override { return closed; }
  std::uint64_t NextArrivalMs() const { return flight_.empty() ? UINT64_MAX : flight_.front().due; }

  bool cut = false;     // nothing gets through any more
  bool closed = false;  // the reading end's socket closed

 private:
  struct Flight {
    std::uint64_t due;
    Bytes bytes;
  };
  bool Chance(double p) { return p > 0 && std::uniform_real_distribution<double>(0, 1)(random_) < p; }
  WireConditions c_;
  std::mt19937 random_;
  const SimClock& clock_;
  std::deque<Flight> flight_;
};

// One player: a game on the fixture sheet, its session's confirmed trace
// (each confirmed tick's keys and checksum), and how its session ended.
struct Side final : SessionEvents {
  explicit Side(std::uint64_t seed) : rnd(seed), g(rnd, shell) {
    std::string error;
    EXPECT_TRUE(Startup(g, test::FixtureSheetFile(), &error)) << error;
  }
  void Welcomed(std::uint64_t seed) override {
    rnd.SetState(seed);
    std::string error;
    EXPECT_TRUE(Startup(g, test::FixtureSheetFile(), &error)) << error;
  }
  void AfterTick(std::int64_t tick, const TickInput& p1, const TickInput& p2, bool) override {
    std::string line = std::to_string(tick);
    for (const TickInput* in : {&p1, &p2}) {
      for (int i = 0; i < in->count; ++i) {
        line += (in->keys[i].down ? " +" : " -") + std::to_string(in->keys[i].code);
      }
    }
    ran[tick] = line + " " + std::to_string(Checksum(g.s, rnd.State(), g.v.Main));
  }
  void Confirmed(std::int64_t tick) override {
    for (auto it = ran.begin(); it != ran.end() && it->first <= tick; it = ran.erase(it)) {
      trace += it->second + "\n";
    }
    confirmed = tick;
  }
  void BoutOver(bool) override { ++bouts_over; }
  void Ended(Ending e, const std::string& line) override {
    ending = e;
    why = line;
    ended = true;
  }

  SplitMixRandom rnd;
  test::RecordingShell shell;
  Game g;
  std::map<std::int64_t, std::string> ran;
  std::string trace;
  std::int64_t confirmed = 0;
  int bouts_over = 0;
  bool ended = false;
  Ending ending = Ending::Finished;
  std::string why;
};

// Two sessions, each on a datagram transport of its own, over two wires.
struct Match {
  explicit Match(const WireConditions& c, std::uint64_t tick_limit = 120)
      : to_guest(c, clock),
        to_host(WireConditions{c.name, c.delay_ms, c.jitter_ms, c.loss, c.duplicate, c.seed + 1}, clock),
        host_link(to_guest, 0x1111, to_host, clock),
        guest_link(to_host, 0x2222, to_guest, clock),
        host(31),
        guest(77) {
    SessionSettings hs, gs;
    hs.role = Role::Host;
    hs.seed = 31;
    hs.tick_limit = tick_limit;
    gs.role = Role::Guest;
    h = std::make_unique<Session>(host.g, host.rnd, host, hs, host_link, clock);
    g = std::make_unique<Session>(guest.g, guest.rnd, guest, gs, guest_link, clock);
  }
  // Runs both until `done`, moving the clock on to what comes first; false when it never came.
  bool RunUntil(const std::function<bool()>& done, std::uint64_t limit_ms = 120000) {
    const std::uint64_t stop = clock.NowMs() + limit_ms;
    for (int i = 0; i < 200000 && !done() && clock.NowMs() < stop; ++i) {
      h->Update(0);
      g->Update(0);
      const std::uint64_t next = std::min({h->WakeAtMs(), g->WakeAtMs(), to_guest.NextArrivalMs(),
                                           to_host.NextArrivalMs(), clock.NowMs() + 100});
      clock.AdvanceTo(next);
    }
    return done();
  }
  bool BothReady() const {
    return h->phase() == Session::Phase::Ready && g->phase() == Session::Phase::Ready;
  }
  // Connects both, starts a bout and runs it past `tick`.
  void BoutPast(std::int64_t tick) {
    std::string error;
    ASSERT_TRUE(h->Open(&error) && g->Open(&error)) << error;
    ASSERT_TRUE(RunUntil([&] { return BothReady(); }));
    ASSERT_TRUE(h->Begin());
    ASSERT_TRUE(RunUntil([&] { return h->NextTick() > tick; }));
  }

  SimClock clock;
  Wire to_guest, to_host;
  DatagramTransport host_link, guest_link;
  Side host, guest;
  std::unique_ptr<Session> h, g;
};

class DatagramTransportRun : public testing::TestWithParam<WireConditions> {};

TEST_P(DatagramTransportRun, BothSidesConfirmTheSameTicksAndEndTheRunTogether) {
  Match m(GetParam());
  std::string error;
  ASSERT_TRUE(m.h->Open(&error) && m.g->Open(&error)) << error;
  ASSERT_TRUE(m.RunUntil([&] { return m.BothReady(); })) << "no hand-shake";
  ASSERT_TRUE(m.h->Begin());
  // Both players act while the bout runs.
  ASSERT_TRUE(m.RunUntil([&] { return m.h->NextTick() > 20; }));
  m.h->LocalKey(vk::kNumpad1, true);
  m.g->LocalKey(vk::kD, true);
  ASSERT_TRUE(m.RunUntil([&] { return m.h->NextTick() > 30; }));
  m.h->LocalKey(vk::kNumpad1, false);
  m.g->LocalKey(vk::kD, false);
  ASSERT_TRUE(m.RunUntil([&] { return m.host.bouts_over > 0 && m.guest.bouts_over > 0; }))
      << "the bout did not end on both";
  m.h->Finish();
  ASSERT_TRUE(m.RunUntil([&] { return m.host.ended && m.guest.ended; })) << "the run did not end";
  EXPECT_EQ(m.host.ending, Ending::Finished) << m.host.why;
  EXPECT_EQ(m.guest.ending, Ending::Finished) << m.guest.why;
  EXPECT_GT(m.host.confirmed, 30);
  EXPECT_EQ(m.guest.confirmed, m.host.confirmed);
  EXPECT_EQ(m.host.trace, m.guest.trace);
  EXPECT_NE(m.host.trace.find(" +"), std::string::npos) << "the keys never reached the ticks";
}

INSTANTIATE_TEST_SUITE_P(Wires, DatagramTransportRun,
                         testing::Values(WireConditions{"clean", 10, 0, 0, 0, 1},
                                         WireConditions{"jitter", 40, 30, 0, 0, 2},
                                         WireConditions{"lossy", 30, 10, 0.15, 0, 3},
                                         WireConditions{"repeats", 20, 20, 0.05, 0.2, 4}),
                         [](const testing::TestParamInfo<WireConditions>& info) { return info.param.name; });

TEST(DatagramTransport, ASourceThatClosesEndsTheBoutAsLost) {
  Match m(WireConditions{"clean", 10, 0, 0, 0, 1}, 0);
  ASSERT_NO_FATAL_FAILURE(m.BoutPast(30));
  m.to_guest.closed = true;  // the guest's socket to the relay closed
  m.to_guest.cut = true;
  m.to_host.cut = true;
  ASSERT_TRUE(m.RunUntil([&] { return m.guest.ended; }, 100)) << "a closed socket was not noticed at once";
  EXPECT_EQ(m.guest.ending, Ending::Lost);
  EXPECT_EQ(m.guest_link.Failure(), "the connection to the relay closed");
  EXPECT_FALSE(m.guest.g.controls.Timer1) << "the guest's bout goes back to its selection screen";
  // The host hears nothing more and gives up on its silence rule.
  ASSERT_TRUE(m.RunUntil([&] { return m.host.ended; }, 2 * Session::kLostMs));
  EXPECT_EQ(m.host.ending, Ending::Lost);
}

// A side whose source cannot wait (the page) says goodbye at once when it
// leaves: the other side hears the reason instead of five seconds of silence.
TEST(DatagramTransport, ALeavingSideThatCannotWaitSaysGoodbyeAtOnce) {
  Match m(WireConditions{"clean", 10, 0, 0, 0, 1}, 0);
  ASSERT_NO_FATAL_FAILURE(m.BoutPast(30));
  m.g->Leave();
  ASSERT_TRUE(m.RunUntil([&] { return m.host.ended; }, 500)) << "the goodbye did not arrive";
  EXPECT_EQ(m.host.ending, Ending::Lost);
  EXPECT_EQ(m.host.why, CloseText(CloseReason::Bye));
}

TEST(DatagramTransport, AGuestWithNobodyListeningIsRefused) {
  Match m(WireConditions{"clean", 10, 0, 0, 0, 1});
  m.to_host.cut = true;
  std::string error;
  ASSERT_TRUE(m.g->Open(&error)) << error;
  ASSERT_TRUE(m.RunUntil([&] { return m.guest.ended; }, 20000));
  EXPECT_EQ(m.guest.ending, Ending::Refused);
}

// The relayed link's meeting is opened by the side's own role only, and once.
TEST(DatagramTransport, ARoomIsOpenedByItsOwnRoleOnce) {
  SimClock clock;
  Wire out(WireConditions{"clean", 10, 0, 0, 0, 1}, clock);
  RelayedLink creator(out, true, 0, 5, "relay.example");
  RelayedLink guest(out, false, 0x12345, 6, "relay.example");
  DatagramTransport made(creator, out, clock), joined(guest, out, clock);
  std::string error;
  EXPECT_FALSE(made.Connect("", 0, &error));
  EXPECT_FALSE(joined.Listen("", 0, &error));
  EXPECT_TRUE(made.Listen("", 0, &error)) << error;
  EXPECT_FALSE(made.Listen("", 0, &error)) << "opened twice";
  EXPECT_TRUE(creator.Started());
  EXPECT_TRUE(joined.Connect("", 0, &error)) << error;
}

// A relay that never answers ends the page's meeting with its one line, as a Closed event.
TEST(DatagramTransport, AMeetingThatFailsClosesWithItsReason) {
  SimClock clock;
  Wire out(WireConditions{"clean", 10, 0, 0, 0, 1}, clock);
  out.cut = true;
  RelayedLink creator(out, true, 0, 5, "relay.example");
  DatagramTransport made(creator, out, clock);
  std::string error;
  ASSERT_TRUE(made.Listen("", 0, &error)) << error;
  LinkEvent e;
  bool closed = false;
  for (int i = 0; i < 200 && !closed; ++i) {
    clock.AdvanceTo(clock.NowMs() + 100);
    closed = made.Poll(0, &e) && e.kind == LinkEvent::Kind::Closed;
  }
  ASSERT_TRUE(closed);
  EXPECT_EQ(made.Failure(), "the relay at relay.example does not answer");
  EXPECT_FALSE(made.Poll(0, &e)) << "told once";
}

}  // namespace
}  // namespace knl::net
