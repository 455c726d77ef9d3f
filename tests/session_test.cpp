// Two sessions in one process over 127.0.0.1: a bout ends on the same
// confirmed tick on both sides, a desync stops it on both with both states,
// hostile messages change nothing, and a wrong version or a second guest is
// turned away. Every loop is bounded in time.
#include "net/session.h"

#include <enet/enet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/keyboard.h"
#include "engine/menus.h"
#include "engine/startup.h"
#include "net/link.h"
#include "net/packet.h"
#include "support/fixtures.h"

namespace knl::net {
namespace {

// One end of a session, with its own game, generator, shell and link. The session reports through
// the SessionEvents overrides, which apart from Welcomed only record what they are told, so a test
// reads the outcome from plain fields after pumping.
struct Side final : SessionEvents {
  Side(Role role, std::uint16_t port, std::uint64_t seed, int delay_ms = 0, int tick_ms = 2,
       Version version = ThisVersion())
      : rnd(seed), g(rnd, shell) {
    std::string error;
    EXPECT_TRUE(Startup(g, test::FixtureSheetFile(), &error)) << error;
    SessionSettings settings;
    settings.role = role;
    settings.address = "127.0.0.1";
    settings.port = port;
    settings.tick_ms = tick_ms;
    settings.seed = seed;
    settings.link.delay_ms = delay_ms;
    settings.version = version;
    session = std::make_unique<Session>(g, rnd, *this, settings, std::make_unique<Link>(settings.link),
                                        std::make_unique<WallClock>());
    EXPECT_TRUE(session->Open(&error)) << error;
  }

  void Welcomed(std::uint64_t seed) override {
    // The state is set before Startup runs, so what Startup draws at random follows the host's
    // seed and the guest ends up with the host's stage.
    rnd.SetState(seed);
    std::string error;
    EXPECT_TRUE(Startup(g, test::FixtureSheetFile(), &error)) << error;
  }
  void Status(const std::string& line) override { statuses.push_back(line); }
  void Confirmed(std::int64_t tick) override { confirmed = tick; }
  // Only finished bouts count, so bouts_over stays 0 for a bout that a desync breaks off.
  void BoutOver(bool finished) override {
    if (finished) ++bouts_over;
  }
  void Desynced(std::int64_t tick, const GameState& mine, const GameState* theirs) override {
    desync_tick = tick;
    // Both states are copied here, so tests can compare them later. theirs may be null;
    // desync_had_theirs then tells that desync_theirs still holds its zeroed start value.
    desync_mine = mine;
    desync_had_theirs = theirs != nullptr;
    if (theirs) desync_theirs = *theirs;
  }
  void Ended(Ending e, const std::string& text) override {
    ended = true;
    ending = e;
    why = text;
  }

  SplitMixRandom rnd;
  test::RecordingShell shell;
  Game g;
  std::unique_ptr<Session> session;
  std::vector<std::string> statuses;
  std::int64_t confirmed = 0;
  int bouts_over = 0;
  std::int64_t desync_tick = 0;
  GameState desync_mine{};
  GameState desync_theirs{};
  bool desync_had_theirs = false;
  bool ended = false;
  Ending ending = Ending::Finished;
  std::string why;
};

// Runs both sides in turn until `done` or 10 s have passed.
bool Pump(const std::vector<Side*>& sides, const std::function<bool()>& done) {
  // steady_clock does not jump when the system time is set. done is tested before each round, so a
  // condition that already holds returns without an update, and once more after the deadline, so
  // one met in the last round still counts. Sides whose session is over get no more updates, which
  // lets one side finish ahead of the other.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    for (Side* side : sides) {
      if (!side->session->Over()) side->session->Update(1);
    }
  }
  return done();
}

// A host and a guest, connected and Ready. host must be declared before guest: it opens on port 0,
// which lets the system pick a free port, and the guest's constructor then asks it for that port.
struct Pair {
  explicit Pair(int delay_ms = 0, int tick_ms = 2)
      : host(Role::Host, 0, 31, delay_ms, tick_ms),
        guest(Role::Guest, host.session->Port(), 77, delay_ms, tick_ms) {
    ClickCom(host.g, 3);  // the computer plays both: no keys needed for a whole bout
    EXPECT_TRUE(Pump({&host, &guest}, [&] {
      return host.session->phase() == Session::Phase::Ready &&
             guest.session->phase() == Session::Phase::Ready;
    }));
  }
  Side host;
  Side guest;
};

TEST(Session, TheGuestTakesTheHostsStageAndSettings) {
  Pair p;
  // The sides start from seeds 31 and 77, so the backdrops match because the guest began again
  // with the host's seed in Welcomed.
  EXPECT_EQ(p.guest.g.v.Back.Pixels(), p.host.g.v.Back.Pixels());
  EXPECT_EQ(p.guest.g.s.Cpu[0], 1);
  EXPECT_EQ(p.guest.g.s.Cpu[1], 1);
}

TEST(Session, ABoutEndsOnTheSameConfirmedTickOnBothSides) {
  Pair p;
  // Clicked after the handshake and on the host alone, so the guest's Chara[0] of 2 further down
  // shows that late choices reach it too.
  ClickPlayer1(p.host.g, 2);
  ASSERT_TRUE(p.host.session->Begin());
  EXPECT_FALSE(p.guest.session->Begin()) << "begin is the host's";
  ASSERT_TRUE(Pump({&p.host, &p.guest}, [&] { return p.host.bouts_over == 1 && p.guest.bouts_over == 1; }));
  EXPECT_EQ(p.host.confirmed, p.guest.confirmed);
  ASSERT_EQ(p.host.shell.messages.size(), 1u);
  EXPECT_EQ(p.host.shell.messages, p.guest.shell.messages);
  EXPECT_EQ(p.host.g.s.Wins[0], p.guest.g.s.Wins[0]);
  EXPECT_EQ(p.host.g.s.Wins[1], p.guest.g.s.Wins[1]);
  EXPECT_EQ(p.guest.g.s.Chara[0], 2);
  EXPECT_EQ(p.host.desync_tick, 0);
  EXPECT_TRUE(p.host.g.controls.Timer2) << "back on the selection screen";

  p.host.session->Finish();
  ASSERT_TRUE(Pump({&p.host, &p.guest}, [&] { return p.host.ended && p.guest.ended; }));
  EXPECT_EQ(p.host.ending, Ending::Finished);
  EXPECT_EQ(p.guest.ending, Ending::Finished) << p.guest.why;
}

// An offline bout leaves the screen's pen where its last drawing put it; a
// guest that played one before joining still draws the host's bout exactly.
TEST(Session, AGuestWhosePenAnEarlierBoutMovedDrawsTheHostsBout) {
  Pair p;
  // The pen is moved by hand on the guest alone, in place of playing an earlier bout. The test
  // then needs a full bout with no desync on either side.
  Surface& screen = p.guest.g.v.Main;
  screen.FillColor = 0xFFFFFF;
  screen.FillMode = FillStyle::Solid;
  screen.ForeColor = 0x00FF00;
  screen.CurrentX = 300;
  screen.CurrentY = 390;
  ASSERT_TRUE(p.host.session->Begin());
  ASSERT_TRUE(Pump({&p.host, &p.guest}, [&] { return p.host.bouts_over == 1 && p.guest.bouts_over == 1; }));
  EXPECT_EQ(p.host.desync_tick, 0);
  EXPECT_EQ(p.guest.desync_tick, 0);
  EXPECT_FALSE(p.guest.ended) << p.guest.why;
}

TEST(Session, ADesyncStopsTheBoutOnBothSidesWithBothStates) {
  Pair p;
  ASSERT_TRUE(p.host.session->Begin());
  // Past tick 20 the bout is well under way and the sides have agreed so far, so the desync found
  // later must carry a tick above 20.
  ASSERT_TRUE(Pump({&p.host, &p.guest}, [&] { return p.guest.confirmed > 20; }));
  p.guest.g.s.Wins[1] = 7;  // a fault that only the checksum sees
  ASSERT_TRUE(Pump({&p.host, &p.guest}, [&] { return p.host.ended && p.guest.ended; }));
  for (Side* side : {&p.host, &p.guest}) {
    EXPECT_EQ(side->ending, Ending::Lost);
    EXPECT_NE(side->why.find("desync at tick"), std::string::npos) << side->why;
    EXPECT_GT(side->desync_tick, 20);
    EXPECT_TRUE(side->desync_had_theirs);
  }
  // The guest holds the altered state, so the 7 shows up as theirs on the host and as mine on the
  // guest.
  EXPECT_EQ(p.host.desync_theirs.Wins[1], 7);
  EXPECT_EQ(p.guest.desync_mine.Wins[1], 7);
  EXPECT_EQ(p.host.bouts_over, 0) << "no result counted";
}

// The host starts first, by the time its start takes to arrive; it then
// slows until both run the same tick at the same moment.
TEST(Session, TheSideAheadSlowsUntilBothAgree) {
  // A delay of 40 ms at 10 ms a tick puts the host 40 / 10 = 4 ticks ahead at first; the check
  // below asks for 3 to leave a tick for timing.
  Pair p(40, 10);
  ASSERT_TRUE(p.host.session->Begin());
  ASSERT_TRUE(Pump({&p.host, &p.guest}, [&] { return p.guest.session->InBout(); }));
  EXPECT_GE(p.host.session->NextTick() - p.guest.session->NextTick(), 3)
      << "the start took 40 ms, four ticks";
  // The lead, sampled over the last half second of a second and a half.
  const auto start = std::chrono::steady_clock::now();
  // done runs once a round, so it doubles as the sampler. Nothing is added in the first second,
  // which is left for the host to slow down; the average evens out single rounds where one side
  // has just stepped.
  double lead_sum = 0;
  int samples = 0;
  Pump({&p.host, &p.guest}, [&] {
    const auto elapsed = std::chrono::steady_clock::now() - start;
    if (elapsed > std::chrono::milliseconds(1000)) {
      lead_sum += static_cast<double>(p.host.session->NextTick() - p.guest.session->NextTick());
      ++samples;
    }
    return elapsed > std::chrono::milliseconds(1500);
  });
  ASSERT_GT(samples, 0);
  // A side slows only once it is more than a tick ahead; left alone the lead stays near four.
  EXPECT_LE(lead_sum / samples, 2.0) << "still running ahead";
}

TEST(Session, HostileMessagesChangeNothing) {
  Side host(Role::Host, 0, 31);
  // A bare link takes the guest's place, since it can send any bytes at any moment, in turn or
  // not.
  Link raw;
  std::string error;
  ASSERT_TRUE(raw.Connect("127.0.0.1", host.session->Port(), &error)) << error;
  // Updates the host and polls the raw link in turn. An event that does not satisfy until is
  // dropped, and false means that the time ran out.
  auto pump_raw = [&](const std::function<bool(const LinkEvent&)>& until, int ms = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      host.session->Update(1);
      LinkEvent e;
      if (raw.Poll(1, &e) && until(e)) return true;
    }
    return false;
  };
  ASSERT_TRUE(pump_raw([](const LinkEvent& e) { return e.kind == LinkEvent::Kind::Connected; }));
  // A proper Hello first, so that the host is Ready and the messages below come from the guest it
  // has accepted.
  Message hello;
  hello.kind = Kind::Hello;
  hello.hello.version = ThisVersion();
  raw.Send(Encode(hello), true);
  ASSERT_TRUE(pump_raw([](const LinkEvent& e) { return e.kind == LinkEvent::Kind::Message; }));
  ASSERT_EQ(host.session->phase(), Session::Phase::Ready);

  Message inputs;
  inputs.kind = Kind::Inputs;
  inputs.inputs.first = 1;
  inputs.inputs.count = 1;
  inputs.inputs.ticks[0].Add(vk::kG, true);
  Message changed = inputs;
  changed.inputs.ticks[0] = TickInput{};
  Message forged = inputs;
  forged.inputs.ticks[0] = TickInput{};
  forged.inputs.ticks[0].Add(vk::kNumpad4, true);  // Player 1's key from Player 2's side
  Message start;
  start.kind = Kind::Start;  // out of turn: only the host starts bouts
  start.start.bout = 1;
  start.start.first_tick = 1;
  start.start.vars.v[0] = 14;
  Message welcome;
  welcome.kind = Kind::Welcome;
  const std::vector<std::uint8_t> whole = Encode(inputs);
  const std::vector<std::vector<std::uint8_t>> hostile = {
      {},
      {0xFF, 0xFF, 0xFF, 0xFF},
      std::vector<std::uint8_t>(whole.begin(), whole.begin() + 10),
      Encode(forged),
      Encode(inputs),
      Encode(inputs),   // replayed
      Encode(changed),  // replayed with another input
      Encode(start),
      Encode(welcome),
      std::vector<std::uint8_t>(4000, 0x4B),
  };
  const GameState before = host.g.s;
  for (const auto& bytes : hostile) {
    raw.Send(bytes, false);
    raw.Send(bytes, true);
  }
  // The predicate refuses every event, so this runs the full 300 ms and gives the host time to
  // take in the messages.
  pump_raw([](const LinkEvent&) { return false; }, 300);
  EXPECT_FALSE(host.session->Over()) << host.why;
  EXPECT_EQ(host.session->phase(), Session::Phase::Ready);
  EXPECT_EQ(std::memcmp(&before, &host.g.s, sizeof before), 0);
}

// Another version of the game on the same protocol: both sides refuse, and
// each names both versions.
TEST(Session, AnotherGameVersionIsRefusedOnBothSides) {
  // One version far off and one that differs by 1 in the last number, so near versions must be
  // refused too. The cast is needed because the sum is an int, which braces do not narrow.
  for (const Version other :
       {Version{{0, 8, 0}}, Version{{ThisVersion().number[0], ThisVersion().number[1],
                                     static_cast<std::uint8_t>(ThisVersion().number[2] + 1)}}}) {
    Side host(Role::Host, 0, 31);
    Side guest(Role::Guest, host.session->Port(), 77, 0, 2, other);
    ASSERT_TRUE(Pump({&host, &guest}, [&] { return host.ended && guest.ended; }));
    const std::string mine = VersionText(ThisVersion());
    const std::string theirs = VersionText(other);
    EXPECT_EQ(host.ending, Ending::Refused);
    EXPECT_EQ(host.why, "the guest runs version " + theirs + " of the game, this side " + mine +
                            ": both need the same version");
    EXPECT_EQ(guest.ending, Ending::Refused);
    EXPECT_EQ(guest.why, "the host runs version " + mine + " of the game, this side " + theirs +
                             ": both need the same version");
  }
}

TEST(Session, AWrongVersionAndASecondGuestAreTurnedAway) {
  Pair p;
  // Another protocol version knocks.
  ENetHost* client = enet_host_create(nullptr, 1, 2, 0, 0);
  ASSERT_NE(client, nullptr);
  // ENet drops packets whose checksum does not fit, so this client has to use the same function as
  // the link.
  client->checksum = enet_crc32;
  ENetAddress address{};
  enet_address_set_host_ip(&address, "127.0.0.1");
  address.port = p.host.session->Port();
  // The connect data carries the protocol version in its low bits below a fixed prefix; here it is
  // one too high.
  ENetPeer* peer = enet_host_connect(client, &address, 2, 0x4B4E4C00u | (kProtocolVersion + 1));
  ASSERT_NE(peer, nullptr);
  enet_uint32 reason = 0;
  bool closed = false;
  Pump({&p.host, &p.guest}, [&] {
    ENetEvent e;
    while (!closed && enet_host_service(client, &e, 0) > 0) {
      if (e.type == ENET_EVENT_TYPE_DISCONNECT) {
        closed = true;
        reason = e.data;
      }
      if (e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
    }
    return closed;
  });
  enet_host_destroy(client);
  EXPECT_TRUE(closed);
  EXPECT_EQ(reason, static_cast<enet_uint32>(CloseReason::Version));

  // The pair's guest still holds its place, so this one is refused, and neither side of the pair
  // may end over it.
  Side third(Role::Guest, p.host.session->Port(), 5);
  ASSERT_TRUE(Pump({&p.host, &p.guest, &third}, [&] { return third.ended; }));
  EXPECT_EQ(third.ending, Ending::Refused);
  EXPECT_NE(third.why.find("full"), std::string::npos) << third.why;
  EXPECT_FALSE(p.host.ended);
  EXPECT_FALSE(p.guest.ended);
}

}  // namespace
}  // namespace knl::net
