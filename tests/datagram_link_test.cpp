// The game's own link over bare datagrams, two ends on a simulated network of
// the test's (delay, jitter, loss, repeats, reordering) and a simulated clock:
// the hand-shake, reliable messages once each and in order, the goodbye's
// reason, the time-outs, a second guest refused, and strays dropped.
#include "net/datagram_link.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace knl::net {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Event = DatagramLink::Event;

struct Conditions {
  int delay_ms = 10;
  int jitter_ms = 0;
  double loss = 0;
  double duplicate = 0;
  double reorder = 0;
  const char* name = "clean";
};

// One direction: what is sent arrives after the delay, or is lost, repeated or held back.
class Wire final : public DatagramLink::Output {
 public:
  Wire(const Conditions& c, std::uint32_t seed, const std::uint64_t& now) : c_(c), random_(seed), now_(now) {}
  void SendDatagram(const std::uint8_t* data, std::size_t size) override {
    ++sent;
    if (cut || Chance(c_.loss)) return;
    const int copies = Chance(c_.duplicate) ? 2 : 1;
    for (int i = 0; i < copies; ++i) {
      std::uint64_t due = now_ + static_cast<std::uint64_t>(c_.delay_ms);
      if (c_.jitter_ms) due += random_() % static_cast<unsigned>(c_.jitter_ms + 1);
      if (Chance(c_.reorder)) due += random_() % 50;
      flight.push_back(Flight{due, Bytes(data, data + size)});
    }
  }
  // Hands what is due by now to `to`.
  void Deliver(DatagramLink& to) {
    for (std::size_t i = 0; i < flight.size();) {
      if (flight[i].due <= now_) {
        const Bytes bytes = std::move(flight[i].bytes);
        flight.erase(flight.begin() + static_cast<long>(i));
        to.Receive(now_, bytes.data(), bytes.size());
      } else {
        ++i;
      }
    }
  }

  struct Flight {
    std::uint64_t due;
    Bytes bytes;
  };
  std::vector<Flight> flight;
  bool cut = false;
  int sent = 0;

 private:
  bool Chance(double p) { return p > 0 && std::uniform_real_distribution<double>(0, 1)(random_) < p; }
  Conditions c_;
  std::mt19937 random_;
  const std::uint64_t& now_;
};

struct Received {
  bool connected = false;
  bool closed = false;
  std::uint32_t reason = 0;
  std::vector<Bytes> reliable;
  std::vector<Bytes> unreliable;
};

class Pair {
 public:
  explicit Pair(const Conditions& c = {}, std::uint32_t seed = 1)
      : to_guest_(c, seed, now_),
        to_host_(c, seed + 100, now_),
        host_(to_guest_, 0x1111),
        guest_(to_host_, 0x2222) {
    host_.Listen();
  }
  // Steps the clock 1 ms at a time for `ms`, delivering and draining.
  void Run(std::uint64_t ms) {
    for (std::uint64_t end = now_ + ms; now_ < end;) {
      ++now_;
      to_guest_.Deliver(guest_);
      to_host_.Deliver(host_);
      host_.Tick(now_);
      guest_.Tick(now_);
      Drain(host_, &host_got_);
      Drain(guest_, &guest_got_);
    }
  }
  static void Drain(DatagramLink& link, Received* got) {
    Event e;
    while (link.Next(&e)) {
      if (e.kind == Event::Kind::Connected) got->connected = true;
      if (e.kind == Event::Kind::Closed) {
        got->closed = true;
        got->reason = e.reason;
      }
      if (e.kind == Event::Kind::Message)
        (e.bytes[0] == 'R' ? got->reliable : got->unreliable).push_back(e.bytes);
    }
  }

  std::uint64_t now_ = 1000;
  Wire to_guest_, to_host_;
  DatagramLink host_, guest_;
  Received host_got_, guest_got_;
};

Bytes Numbered(char kind, int i) {
  return Bytes{static_cast<std::uint8_t>(kind), static_cast<std::uint8_t>(i),
               static_cast<std::uint8_t>(i >> 8)};
}

class DatagramLinkConditions : public ::testing::TestWithParam<Conditions> {};

TEST_P(DatagramLinkConditions, ReliableMessagesArriveOnceEachAndInOrder) {
  for (std::uint32_t seed = 1; seed <= 5; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Pair p(GetParam(), seed);
    p.guest_.Connect(p.now_);
    p.Run(2000);
    ASSERT_TRUE(p.host_got_.connected && p.guest_got_.connected);
    std::vector<Bytes> want;
    for (int i = 0; i < 200; ++i) {
      want.push_back(Numbered('R', i));
      p.host_.Send(p.now_, want.back(), true);
      p.guest_.Send(p.now_, want.back(), true);
      p.host_.Send(p.now_, Numbered('U', i), false);
      p.Run(i % 7 == 0 ? 16 : 1);
    }
    p.Run(3000);
    EXPECT_EQ(p.guest_got_.reliable, want);
    EXPECT_EQ(p.host_got_.reliable, want);
    EXPECT_LE(p.guest_got_.unreliable.size(), GetParam().duplicate > 0 ? 400u : 200u);
    EXPECT_GT(p.guest_got_.unreliable.size(), 0u);
    // The reliable stream's goodbye comes after all of it, with its reason.
    p.host_.Send(p.now_, Numbered('R', 999), true);
    p.host_.Close(p.now_, 7, 2000);
    p.Run(3000);
    EXPECT_EQ(p.guest_got_.reliable.back(), Numbered('R', 999));
    EXPECT_TRUE(p.guest_got_.closed);
    if (GetParam().loss == 0) {
      EXPECT_EQ(p.guest_got_.reason, 7u);
    }
    EXPECT_FALSE(p.host_got_.closed);  // a side that closes hears no event of its own
    EXPECT_TRUE(p.host_.Finished());
  }
}

INSTANTIATE_TEST_SUITE_P(Links, DatagramLinkConditions,
                         ::testing::Values(Conditions{}, Conditions{60, 40, 0, 0, 0, "delayed"},
                                           Conditions{20, 10, 0.2, 0.1, 0.2, "lossy"},
                                           Conditions{100, 50, 0.05, 0.05, 0.3, "far"}),
                         [](const ::testing::TestParamInfo<Conditions>& info) { return info.param.name; });

TEST(DatagramLink, AGuestWithNoHostGivesUpAfterItsTime) {
  Pair p;
  p.to_host_.cut = true;
  p.guest_.Connect(p.now_);
  p.Run(DatagramLink::kConnectMs - 10);
  EXPECT_FALSE(p.guest_got_.closed);
  p.Run(20);
  EXPECT_TRUE(p.guest_got_.closed);
  EXPECT_EQ(p.guest_got_.reason, DatagramLink::kReasonNone);
  EXPECT_FALSE(p.guest_got_.connected);
  // Hellos went about four a second, no more.
  EXPECT_LE(p.to_host_.sent, 21);
}

TEST(DatagramLink, SilenceClosesBothSides) {
  Pair p;
  p.guest_.Connect(p.now_);
  p.Run(500);
  ASSERT_TRUE(p.guest_got_.connected);
  // Keep-alives hold a quiet link open.
  p.Run(3 * DatagramLink::kSilentMs);
  EXPECT_FALSE(p.guest_got_.closed || p.host_got_.closed);
  p.to_host_.cut = p.to_guest_.cut = true;
  p.Run(DatagramLink::kSilentMs + 10);
  EXPECT_TRUE(p.guest_got_.closed && p.host_got_.closed);
  EXPECT_EQ(p.guest_got_.reason, DatagramLink::kReasonSilent);
}

TEST(DatagramLink, ASecondGuestIsRefusedAndTheFirstPlaysOn) {
  Pair p;
  p.guest_.Connect(p.now_);
  p.Run(200);
  Wire to_host(Conditions{}, 9, p.now_);
  DatagramLink second(to_host, 0x3333);
  second.Connect(p.now_);
  for (const auto& f : to_host.flight) p.host_.Receive(p.now_, f.bytes.data(), f.bytes.size());
  Received got;
  for (const auto& f : p.to_guest_.flight) second.Receive(p.now_, f.bytes.data(), f.bytes.size());
  Pair::Drain(second, &got);
  EXPECT_TRUE(got.closed);
  EXPECT_EQ(got.reason, DatagramLink::kReasonFull);
  p.host_.Send(p.now_, Numbered('R', 1), true);
  p.Run(100);
  EXPECT_EQ(p.guest_got_.reliable, std::vector<Bytes>{Numbered('R', 1)});
  EXPECT_FALSE(p.guest_got_.closed);
}

TEST(DatagramLink, StraysAndGarbageAreDropped) {
  Pair p;
  p.guest_.Connect(p.now_);
  p.Run(200);
  ASSERT_TRUE(p.host_got_.connected);
  const std::uint64_t id = 0x2222;
  const auto datagram = [](std::uint8_t version, std::uint8_t kind, std::uint64_t link, Bytes body) {
    Bytes d{'K', 'N', 'D', 'L', version, kind};
    for (int i = 0; i < 8; ++i) d.push_back(static_cast<std::uint8_t>(link >> (8 * i)));
    d.insert(d.end(), body.begin(), body.end());
    return d;
  };
  const Bytes cases[] = {
      {},
      {'K', 'N', 'R', 'L', 1, 6},                             // a relay's answer
      datagram(2, 3, id, {1, 0, 0, 0, 0, 0, 0, 0, 'R'}),      // another version
      datagram(1, 3, 0x9999, {1, 0, 0, 0, 0, 0, 0, 0, 'R'}),  // another link
      datagram(1, 3, id, {1, 0, 0, 0}),                       // too short
      datagram(1, 3, id, {1, 0, 0, 0, 9, 0, 0, 0, 'R'}),      // ahead of its turn
      datagram(1, 5, id, {1}),                                // a broken goodbye
      datagram(1, 5, 0x9999, {7, 0, 0, 0}),                   // another link's goodbye
      datagram(1, 4, id, {0xFF, 0xFF, 0xFF, 0xFF}),           // acknowledges what was never sent
      datagram(1, 99, id, {}),
      Bytes(DatagramLink::kHeader + 8 + DatagramLink::kMaxPayload + 1, 'K'),
  };
  p.host_.Send(p.now_, Numbered('R', 5), true);  // in flight while the strays come
  for (const Bytes& c : cases) p.host_.Receive(p.now_, c.data(), c.size());
  for (const Bytes& c : cases) p.guest_.Receive(p.now_, c.data(), c.size());
  p.Run(1000);
  EXPECT_TRUE(p.host_got_.reliable.empty());
  EXPECT_EQ(p.guest_got_.reliable, std::vector<Bytes>{Numbered('R', 5)});
  EXPECT_FALSE(p.host_got_.closed || p.guest_got_.closed);
}

TEST(DatagramLink, OversizeAndEmptyMessagesAreNotSent) {
  Pair p;
  p.guest_.Connect(p.now_);
  p.Run(200);
  const int before = p.to_guest_.sent;
  p.host_.Send(p.now_, Bytes(DatagramLink::kMaxPayload + 1, 'R'), true);
  p.host_.Send(p.now_, Bytes{}, false);
  EXPECT_EQ(p.to_guest_.sent, before);
  p.host_.Send(p.now_, Bytes(DatagramLink::kMaxPayload, 'R'), true);
  p.Run(100);
  ASSERT_EQ(p.guest_got_.reliable.size(), 1u);
  EXPECT_EQ(p.guest_got_.reliable[0].size(), DatagramLink::kMaxPayload);
}

}  // namespace
}  // namespace knl::net
