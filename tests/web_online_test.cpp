// The page's online play without a browser: pages whose pipes reach a relay
// in memory, on simulated time, driven as the page's timers drive them. Two
// pages meet in a room and play the bout the simulator plays offline; a relay
// that stops, one that cannot be reached and a code nobody made each end with
// one line and leave the page on its selection screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "net/clock.h"
#include "relay/relay.h"
#include "sound/events.h"
#include "sound/voice_out.h"
#include "support/fixtures.h"
#include "tools/sim/simulator.h"
#include "web/page.h"

namespace knl::web {
namespace {

class MemoryRelay;

// A page's socket to the relay, in memory.
class MemoryPipe final : public Pipe {
 public:
  MemoryPipe(MemoryRelay& relay, net::PeerAddress where);
  ~MemoryPipe() override;
  State state() const override { return now; }
  const std::string& Failure() const override { return failure; }
  bool Receive(int, std::vector<std::uint8_t>* datagram) override;
  void SendDatagram(const std::uint8_t* data, std::size_t size) override;

  struct Held {
    std::uint64_t due_ms;
    std::vector<std::uint8_t> bytes;
  };
  MemoryRelay& relay;
  net::PeerAddress where;
  State now = State::Open;
  std::string failure;
  std::deque<Held> inbox;
};

// The relay's rooms with each pipe under a page's address, as its WebSocket port keeps them.
class MemoryRelay final : public relay::Sender {
 public:
  explicit MemoryRelay(const net::Clock& clock)
      : clock_(clock), rooms_(relay::RelayConfig{}, [this] { return random_ += 0x9E3779B97F4A7C15ull; }) {}

  std::unique_ptr<Pipe> Open() {
    auto pipe = std::make_unique<MemoryPipe>(*this, net::PeerAddress{++pages_, 1});
    if (!up_) {
      pipe->now = Pipe::State::Closed;
      pipe->failure = "the relay at ws://127.0.0.1:7772 cannot be reached";
    }
    return pipe;
  }
  // The relay stops: every page's socket closes.
  void Stop() {
    up_ = false;
    for (MemoryPipe* pipe : pipes) {
      pipe->now = Pipe::State::Closed;
      pipe->failure = "the connection to the relay closed";
    }
  }
  void From(const net::PeerAddress& where, const std::uint8_t* data, std::size_t size) {
    if (up_) rooms_.Receive(clock_.NowMs(), where, data, size, *this);
  }
  void Gone(const net::PeerAddress& where) { rooms_.Gone(where); }
  void Send(const net::PeerAddress& to, const std::uint8_t* data, std::size_t size) override {
    for (MemoryPipe* pipe : pipes) {
      if (pipe->where == to && pipe->now == Pipe::State::Open)
        pipe->inbox.push_back({clock_.NowMs() + delay_ms, std::vector<std::uint8_t>(data, data + size)});
    }
  }
  std::uint64_t NowMs() const { return clock_.NowMs(); }

  std::set<MemoryPipe*> pipes;
  std::uint64_t delay_ms = 0;  // each datagram reaches its page this late

 private:
  const net::Clock& clock_;
  std::uint64_t random_ = 1;
  relay::Relay rooms_;
  std::uint32_t pages_ = 0;
  bool up_ = true;
};

MemoryPipe::MemoryPipe(MemoryRelay& r, net::PeerAddress w) : relay(r), where(w) {
  relay.pipes.insert(this);
}

MemoryPipe::~MemoryPipe() {
  relay.pipes.erase(this);
  relay.Gone(where);
}

bool MemoryPipe::Receive(int, std::vector<std::uint8_t>* datagram) {
  if (inbox.empty() || inbox.front().due_ms > relay.NowMs()) return false;
  *datagram = std::move(inbox.front().bytes);
  inbox.pop_front();
  return true;
}

void MemoryPipe::SendDatagram(const std::uint8_t* data, std::size_t size) {
  if (now == State::Open) relay.From(where, data, size);
}

struct TestPage {
  test::RecordingShell shell;
  Page page{shell};
};

// A page's voices as the test hears them: each sound started, under the tick
// `when` names for it, and whether a correction stopped it again.
class HeardVoices final : public sound::VoiceOut {
 public:
  explicit HeardVoices(std::function<std::int64_t(int skip)> when) : when_(std::move(when)) {}

  std::uint32_t Start(const sound::SoundEvent& e, int skip) override {
    voices.push_back({when_(skip), std::string(sound::EventName(e)) + "/" + std::to_string(e.fighter), skip});
    return static_cast<std::uint32_t>(voices.size());
  }
  void Stop(std::uint32_t id) override {
    ASSERT_TRUE(id >= 1 && id <= voices.size()) << "no voice " << id;
    EXPECT_FALSE(voices[id - 1].stopped) << "voice " << id << " stopped twice";
    voices[id - 1].stopped = true;
  }
  // The sounds left playing, tick by tick in order: "hit/0 kick_whiff/1".
  std::vector<std::string> Kept() const {
    std::map<std::int64_t, std::vector<std::string>> ticks;
    for (const Voice& v : voices) {
      if (!v.stopped) ticks[v.tick].push_back(v.event);
    }
    std::vector<std::string> kept;
    for (auto& [tick, events] : ticks) {
      std::sort(events.begin(), events.end());
      std::string line;
      for (const std::string& e : events) line += (line.empty() ? "" : " ") + e;
      kept.push_back(line);
    }
    return kept;
  }

  struct Voice {
    std::int64_t tick;
    std::string event;
    int skip;
    bool stopped = false;
  };
  std::vector<Voice> voices;

 private:
  std::function<std::int64_t(int skip)> when_;
};

class WebOnline : public ::testing::Test {
 protected:
  std::unique_ptr<TestPage> Open(const Parameters& parameters, const std::string& keys = "") {
    auto t = std::make_unique<TestPage>();
    t->page.UseClock(clock);
    t->page.OnlineThrough([this](const std::string&) { return relay.Open(); },
                          [n = ++nonces_] { return n * 7919; });
    std::string error;
    EXPECT_TRUE(t->page.Configure(parameters, &error)) << error;
    EXPECT_TRUE(t->page.SetLocation("http:", "127.0.0.1", &error)) << error;
    EXPECT_TRUE(t->page.SetKeyScript(keys, &error)) << error;
    EXPECT_TRUE(t->page.Start(test::FixtureSheetFile(), &error)) << error;
    return t;
  }

  // The pages' timers, a millisecond of simulated time at a time, up to `ms` or until `done`.
  bool Run(const std::vector<TestPage*>& pages, std::uint64_t ms, const std::function<bool()>& done) {
    for (std::uint64_t t = 0; t < ms; ++t) {
      if (done()) return true;
      clock.AdvanceTo(clock.NowMs() + 1);
      for (TestPage* p : pages) p->page.NetStep();
      if (clock.NowMs() % 70 != 0) continue;
      for (TestPage* p : pages) {
        p->page.Timer2();
        p->page.Timer1();
      }
    }
    return done();
  }

  std::string Code(TestPage& host) {
    EXPECT_TRUE(
        Run({&host}, 2000, [&] { return host.page.Online() && !host.page.Online()->RoomCode().empty(); }));
    return host.page.Online() ? host.page.Online()->RoomCode() : "";
  }

  static std::string Offline(run::Options o, const std::string& keys) {
    const std::string file = ::testing::TempDir() + "web_online_keys.txt";
    std::ofstream(file) << keys;
    o.sheet = test::FixtureSheetFile();
    o.keys_file = file;
    o.output = run::Output::Trace;
    std::ostringstream out;
    sim::Summary summary;
    std::string error;
    EXPECT_EQ(sim::RunSimulation(o, out, &summary, &error), sim::kExitOk) << error;
    return out.str();
  }

  net::SimClock clock;
  MemoryRelay relay{clock};

 private:
  std::uint64_t nonces_ = 0;
};

TEST_F(WebOnline, TwoPagesPlayTheSimulatorsOfflineBoutThroughTheRelay) {
  const std::string p1 = "3 down 100\n12 up 100\n20 down 97\n22 up 97\n";
  const std::string p2 = "5 down 71\n15 up 71\n21 down 88\n23 up 88\n";
  const struct {
    const char* name;
    const char* cpu;
    const char* stop;
    const char* last;
  } cases[] = {{"keys", "none", "40", "\"tick\":40,"}, {"watch", "watch", "100000", "\"event\":\"end\""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto host = Open({{"seed", "7"},
                      {"p1", "zan"},
                      {"cpu", c.cpu},
                      {"select-ticks", "2"},
                      {"stop", c.stop},
                      {"keys", "p1.txt"},
                      {"room", "create"}},
                     p1);
    const std::string code = Code(*host);
    ASSERT_FALSE(code.empty());
    EXPECT_EQ(host->shell.messages.size(), 0u);
    auto guest = Open({{"p2", "myu"}, {"keys", "p2.txt"}, {"room", code}}, p2);
    const auto finished = [&](TestPage& p) { return p.page.Trace().find(c.last) != std::string::npos; };
    ASSERT_TRUE(Run({host.get(), guest.get()}, 600000, [&] { return finished(*host) && finished(*guest); }))
        << host->page.TakeNetMessage() << " / " << guest->page.TakeNetMessage();
    // Back offline, neither page plays its script a second time.
    EXPECT_TRUE(
        Run({host.get(), guest.get()}, 20000, [&] { return !host->page.Online() && !guest->page.Online(); }));
    Run({host.get(), guest.get()}, 3000, [] { return false; });

    run::Options o;
    o.seed = 7;
    o.p1 = 2;
    o.p2 = 1;
    o.cpu = std::string(c.cpu) == "watch" ? 3 : 0;
    o.select_ticks = 2;
    o.ticks = std::stoll(c.stop);
    const std::string offline = Offline(o, p1 + p2);
    EXPECT_EQ(host->page.Trace(), offline);
    EXPECT_EQ(guest->page.Trace(), offline);
  }
}

TEST_F(WebOnline, TicksRunAgainAfterACorrectionSoundAsTheConfirmedTicksDo) {
  // Each datagram takes 100 ms: each side guesses the other's keys and runs
  // its ticks again when they arrive.
  relay.delay_ms = 100;
  const std::string p1 =
      "3 down 100\n30 up 100\n32 down 97\n34 up 97\n44 down 98\n46 up 98\n60 down 97\n62 up 97\n";
  const std::string p2 =
      "6 down 71\n26 up 71\n29 down 88\n31 up 88\n40 down 68\n52 up 68\n55 down 67\n57 up 67\n"
      "63 down 88\n65 up 88\n";
  const Parameters settings = {{"seed", "7"},   {"p1", "zan"},         {"p2", "myu"},
                               {"cpu", "none"}, {"select-ticks", "2"}, {"stop", "90"}};
  const auto finished = [](TestPage& p) { return p.page.Trace().find("\"tick\":90,") != std::string::npos; };

  // Offline, the same bout sounds tick by tick as it runs.
  Parameters alone = settings;
  alone.push_back({"keys", "both.txt"});
  auto offline = Open(alone, p1 + p2);
  HeardVoices offline_heard([&](int) { return offline->page.FightTicks(); });
  offline->page.SoundThrough(offline_heard);
  ASSERT_TRUE(Run({offline.get()}, 60000, [&] { return finished(*offline); }));
  ASSERT_FALSE(offline_heard.voices.empty());

  // Online each sound is filed under when its tick first ran: now, less the cut it started with.
  const auto first_ran = [this](int skip) { return static_cast<std::int64_t>(clock.NowMs()) * 48 - skip; };
  HeardVoices host_heard(first_ran);
  HeardVoices guest_heard(first_ran);
  Parameters hosting = settings;
  hosting.push_back({"keys", "p1.txt"});
  hosting.push_back({"room", "create"});
  auto host = Open(hosting, p1);
  host->page.SoundThrough(host_heard);
  const std::string code = Code(*host);
  ASSERT_FALSE(code.empty());
  auto guest = Open({{"p2", "myu"}, {"keys", "p2.txt"}, {"room", code}}, p2);
  guest->page.SoundThrough(guest_heard);
  ASSERT_TRUE(Run({host.get(), guest.get()}, 600000, [&] { return finished(*host) && finished(*guest); }))
      << host->page.TakeNetMessage() << " / " << guest->page.TakeNetMessage();
  ASSERT_EQ(host->page.Trace(), offline->page.Trace()) << "the same bout";

  EXPECT_EQ(host_heard.Kept(), offline_heard.Kept());
  EXPECT_EQ(guest_heard.Kept(), offline_heard.Kept());
  // The host's guesses were wrong where it counts: a sound only the guest's
  // late keys brought, cut by the time gone, and one they took away.
  int cut = 0;
  int stopped = 0;
  for (const HeardVoices::Voice& v : host_heard.voices) {
    cut += v.skip > 0;
    stopped += v.stopped;
  }
  EXPECT_GT(cut, 0);
  EXPECT_GT(stopped, 0);
}

TEST_F(WebOnline, ARelayThatStopsMidBoutIsALineAndTheSelectionScreen) {
  auto host = Open({});
  std::string error;
  ASSERT_TRUE(host->page.CreateRoom(&error)) << error;
  EXPECT_FALSE(host->page.CreateRoom(&error)) << "one room at a time";
  const std::string code = Code(*host);
  auto guest = Open({});
  ASSERT_TRUE(guest->page.JoinRoom(code, &error)) << error;
  ASSERT_TRUE(Run({host.get(), guest.get()}, 10000, [&] { return host->page.Online()->Ready(); }));
  EXPECT_NE(host->page.Online()->TitleSuffix().find(" — ﾈｯﾄ 1P, "), std::string::npos);
  EXPECT_NE(guest->page.Online()->TitleSuffix().find(", relay"), std::string::npos);
  host->page.Click(Item::begin, 0);
  ASSERT_TRUE(Run({host.get(), guest.get()}, 10000, [&] { return guest->page.Core().controls.Timer1; }));
  Run({host.get(), guest.get()}, 1000, [] { return false; });
  relay.Stop();
  ASSERT_TRUE(
      Run({host.get(), guest.get()}, 10000, [&] { return !host->page.Online() && !guest->page.Online(); }));
  for (TestPage* p : {host.get(), guest.get()}) {
    EXPECT_EQ(p->page.TakeNetMessage(), "the connection to the relay closed");
    EXPECT_EQ(p->page.TakeNetMessage(), "") << "said once";
    EXPECT_FALSE(p->page.Core().controls.Timer1);
    EXPECT_TRUE(p->page.Core().controls.Timer2) << "back on the selection screen";
  }
}

TEST_F(WebOnline, LeavingSaysNothingHereAndGoodbyeThere) {
  auto host = Open({});
  std::string error;
  ASSERT_TRUE(host->page.CreateRoom(&error)) << error;
  ASSERT_FALSE(Code(*host).empty());
  host->page.Leave();
  EXPECT_EQ(host->page.Online(), nullptr) << "a waiting room is given up at once";
  EXPECT_EQ(host->page.TakeNetMessage(), "");

  ASSERT_TRUE(host->page.CreateRoom(&error)) << error;
  auto guest = Open({});
  ASSERT_TRUE(guest->page.JoinRoom(Code(*host), &error)) << error;
  ASSERT_TRUE(Run({host.get(), guest.get()}, 10000, [&] { return host->page.Online()->Ready(); }));
  guest->page.Leave();
  ASSERT_TRUE(
      Run({host.get(), guest.get()}, 10000, [&] { return !host->page.Online() && !guest->page.Online(); }));
  EXPECT_EQ(guest->page.TakeNetMessage(), "") << "this side left: nothing to tell";
  EXPECT_FALSE(host->page.TakeNetMessage().empty()) << "the other side hears why";
}

TEST_F(WebOnline, AnUnreachableRelayAndAnUnknownCodeEachEndWithTheirLine) {
  auto page = Open({});
  std::string error;
  EXPECT_FALSE(page->page.JoinRoom("K7QD-M2X", &error));
  EXPECT_EQ(error, "a room's code is 8 letters such as K7QD-M2XA");
  ASSERT_TRUE(page->page.JoinRoom("k7qdm2xa", &error)) << error;
  ASSERT_TRUE(Run({page.get()}, 10000, [&] { return !page->page.Online(); }));
  EXPECT_EQ(page->page.TakeNetMessage(), "no room has this code (mistyped, or expired)");

  relay.Stop();
  ASSERT_TRUE(page->page.CreateRoom(&error)) << error;
  ASSERT_TRUE(Run({page.get()}, 1000, [&] { return !page->page.Online(); }));
  EXPECT_EQ(page->page.TakeNetMessage(), "the relay at ws://127.0.0.1:7772 cannot be reached");
  EXPECT_TRUE(page->page.Core().controls.Timer2);

  TestPage bad;
  EXPECT_FALSE(bad.page.Configure({{"room", "K7QD"}}, &error));
  EXPECT_EQ(error, "room wants create or a room's code such as K7QD-M2XA, not \"K7QD\"");
}

}  // namespace
}  // namespace knl::web
