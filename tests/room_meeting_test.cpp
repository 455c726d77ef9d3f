// Spectators meeting a room's spectators' port through the relay, all three in
// memory on a simulated clock: the spectator finds the feed's address and a
// path that answers both ways, or is carried by the relay from a socket the
// feed opens for it alone, or ends with the one line that says why; what
// strangers send changes nothing, and the feed punches each spectator for a
// bounded time however often it asks.
#include "watch/room_meeting.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/room_code.h"
#include "relay/relay.h"

namespace knl::watch {
namespace {

using net::RelayKind;
using net::RelayMessage;
using Bytes = std::vector<std::uint8_t>;

const PeerAddress kRelay{0xC6330001, 7771};
const PeerAddress kCreator{0xC6120001, 40000};
const PeerAddress kFeed{0xC6120001, 40001};
const PeerAddress kSpectator{0xC6130002, 50000};
const PeerAddress kStranger{0xC6140003, 60000};
const PeerAddress kCarrier{0xC6120001, 40002};  // the feed's socket for one carried spectator
const PeerAddress kLan{0x0A000002, 7000};       // nobody's home network reaches another's

struct Datagram {
  PeerAddress from;
  PeerAddress to;
  Bytes bytes;
};

// The network between them: datagrams in order, some dropped on purpose.
class Network final : public relay::Sender {
 public:
  class From final : public Outbox {
   public:
    From(Network& net, const PeerAddress& me) : net_(net), me_(me) {}
    void Send(const PeerAddress& to, const Bytes& bytes) override { net_.queue.push_back({me_, to, bytes}); }

   private:
    Network& net_;
    PeerAddress me_;
  };
  void Send(const PeerAddress& to, const std::uint8_t* data, std::size_t size) override {
    queue.push_back({kRelay, to, Bytes(data, data + size)});
  }
  std::deque<Datagram> queue;
  std::vector<Datagram> seen;
  std::function<bool(const Datagram&)> drop = [](const Datagram&) { return false; };
};

RelayMessage Message(const Bytes& bytes) {
  RelayMessage m;
  EXPECT_TRUE(net::DecodeRelay(bytes.data(), bytes.size(), &m));
  return m;
}

class RoomMeetingTest : public ::testing::Test {
 protected:
  RoomMeetingTest()
      : relay_(relay::RelayConfig{}, [this] { return random_ += 0x9E3779B97F4A7C15ull; }),
        creator_out_(net_, kCreator),
        feed_out_(net_, kFeed),
        carrier_out_(net_, kCarrier),
        spectator_out_(net_, kSpectator),
        stranger_out_(net_, kStranger) {}

  // The creator makes its room, as its rendezvous does.
  std::uint64_t MakeRoom() {
    RelayMessage m;
    m.kind = RelayKind::Create;
    m.nonce = kCreatorNonce;
    m.lan = kLan;
    creator_out_.Send(kRelay, net::EncodeRelay(m));
    Deliver();
    for (const Datagram& d : net_.seen) {
      if (d.to == kCreator) return Message(d.bytes).code;
    }
    ADD_FAILURE() << "no room";
    return 0;
  }
  void Deliver() {
    for (int guard = 0; guard < 10000 && !net_.queue.empty(); ++guard) {
      const Datagram d = net_.queue.front();
      net_.queue.pop_front();
      net_.seen.push_back(d);
      if (net_.drop(d)) continue;
      if (d.to == kRelay) {
        relay_.Receive(now_, d.from, d.bytes.data(), d.bytes.size(), net_);
      } else if (d.to == kFeed && feed_) {
        feed_->Received(now_, d.from, d.bytes.data(), d.bytes.size(), feed_out_);
      } else if (d.to == kCarrier && carrier_) {
        carrier_->Received(d.from, d.bytes.data(), d.bytes.size());
      } else if (d.to == kSpectator && watch_) {
        watch_->Received(now_, d.from, d.bytes.data(), d.bytes.size(), spectator_out_);
      }
    }
  }
  // Runs all three for up to `ms`, until the spectator's meeting ends.
  void Run(std::uint64_t ms, std::uint64_t feed_from_ms = 0) {
    const std::uint64_t start = now_;
    for (; now_ < start + ms; now_ += 10) {
      if (!feed_ && feed_code_ != 0 && now_ >= start + feed_from_ms)
        feed_ = std::make_unique<FeedRoom>(kRelay, feed_code_, feed_proof_, kLan, kFeedNonce);
      if (feed_) feed_->Due(now_, feed_out_);
      // The feed opens its carrier's socket when the relay asks, as the port does.
      for (const std::uint64_t spectator : feed_ ? feed_->TakeCarried() : std::vector<std::uint64_t>()) {
        if (carry_) carrier_ = std::make_unique<FeedCarrier>(kRelay, feed_code_, kFeedNonce, spectator, now_);
      }
      if (carrier_) carrier_->Due(now_, carrier_out_);
      if (watch_) watch_->Due(now_, spectator_out_);
      Deliver();
      if (now_ % 1000 == 0) relay_.Expire(now_);
      if (watch_ &&
          (watch_->state() == RoomWatch::State::Done || watch_->state() == RoomWatch::State::Failed))
        return;
    }
  }
  void Watch(std::uint64_t code) {
    watch_ = std::make_unique<RoomWatch>(kRelay, "relay.test:7771", code, kLan, kSpectatorNonce, now_);
  }
  int Sent(const PeerAddress& from, const PeerAddress& to, RelayKind kind) const {
    int n = 0;
    for (const Datagram& d : net_.seen) {
      RelayMessage m;
      n += d.from == from && d.to == to && net::DecodeRelay(d.bytes.data(), d.bytes.size(), &m) &&
           m.kind == kind;
    }
    return n;
  }

  static constexpr std::uint64_t kCreatorNonce = 11;
  static constexpr std::uint64_t kFeedNonce = 77;
  static constexpr std::uint64_t kSpectatorNonce = 33;
  std::uint64_t random_ = 0;
  std::uint64_t now_ = 1000;
  Network net_;
  relay::Relay relay_;
  Network::From creator_out_, feed_out_, carrier_out_, spectator_out_, stranger_out_;
  std::uint64_t feed_code_ = 0;  // the feed starts for this room, if any
  std::uint64_t feed_proof_ = kCreatorNonce;
  std::unique_ptr<FeedRoom> feed_;
  std::unique_ptr<RoomWatch> watch_;
  bool carry_ = true;  // the feed opens a carrier when asked
  std::unique_ptr<FeedCarrier> carrier_;
};

TEST_F(RoomMeetingTest, TheSpectatorFindsTheFeedAndAPathBothWays) {
  const std::uint64_t code = MakeRoom();
  feed_code_ = code;
  Run(500);
  ASSERT_TRUE(feed_->Registered());
  Watch(code);
  Run(3000);
  ASSERT_EQ(watch_->state(), RoomWatch::State::Done) << watch_->Failure();
  EXPECT_EQ(watch_->Path(), kFeed);
  // Once watching, it keeps its place with a keep-alive a second, which the relay leaves unanswered.
  const int answers = Sent(kRelay, kSpectator, RelayKind::Peer);
  for (int s = 0; s < 3; ++s) {
    now_ += 1000;
    watch_->KeepAlive(now_, spectator_out_);
    Deliver();
  }
  EXPECT_EQ(Sent(kSpectator, kRelay, RelayKind::Stay), 3);
  EXPECT_EQ(Sent(kRelay, kSpectator, RelayKind::Peer), answers);
}

TEST_F(RoomMeetingTest, ASpectatorEarlierThanTheFeedWaitsForIt) {
  const std::uint64_t code = MakeRoom();
  feed_code_ = code;
  Watch(code);
  Run(5000, 1500);
  ASSERT_EQ(watch_->state(), RoomWatch::State::Done) << watch_->Failure();
  EXPECT_EQ(watch_->Path(), kFeed);
}

// Each ends the spectator's meeting with its one line, within its bound.
TEST_F(RoomMeetingTest, EachFailureEndsWithItsLine) {
  const struct {
    const char* name;
    bool feed;
    bool relay_down;
    bool routers_shut;
    bool wrong_code;
    const char* says;
    std::uint64_t within_ms;
  } cases[] = {
      {"no spectators' port", false, false, false, false, "lets no spectators in: its host opened no", 5100},
      {"an unknown code", true, false, false, true, "no room has this code", 100},
      {"no relay", true, true, false, false, "the relay at relay.test:7771 does not answer", 5100},
      {"no path, and no carrier", true, false, true, false, "and the relay did not carry this one", 7200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    net_ = Network();
    feed_.reset();
    carry_ = false;
    const std::uint64_t code = MakeRoom();
    feed_code_ = c.feed ? code : 0;
    Run(500);
    net_.drop = [&c](const Datagram& d) {
      const bool between = (d.from == kFeed && d.to == kSpectator) || (d.from == kSpectator && d.to == kFeed);
      return (c.relay_down && (d.to == kRelay || d.from == kRelay)) || (c.routers_shut && between);
    };
    Watch(c.wrong_code ? (code + 1) & net::kRoomCodeMask : code);
    const std::uint64_t from = now_;
    Run(8000);
    EXPECT_EQ(watch_->state(), RoomWatch::State::Failed);
    EXPECT_NE(watch_->Failure().find(c.says), std::string::npos) << watch_->Failure();
    EXPECT_LE(now_ - from, c.within_ms);
    net_.drop = [](const Datagram&) { return false; };
  }
}

TEST_F(RoomMeetingTest, WithoutAPathTheRelayCarriesTheWatchFromASocketOfTheFeeds) {
  const std::uint64_t code = MakeRoom();
  feed_code_ = code;
  Run(500);
  net_.drop = [](const Datagram& d) {
    return (d.from == kFeed && d.to == kSpectator) || (d.from == kSpectator && d.to == kFeed);
  };
  Watch(code);
  Run(9000);
  ASSERT_EQ(watch_->state(), RoomWatch::State::Done) << watch_->Failure();
  EXPECT_TRUE(watch_->Carried());
  EXPECT_EQ(watch_->Path(), kRelay);
  ASSERT_TRUE(carrier_ && carrier_->Registered());
  // The relay forwards between the spectator and the carrier, both ways, and to nobody else.
  const Bytes enet = {0x00, 0x07, 0x11};
  net_.seen.clear();
  spectator_out_.Send(kRelay, enet);
  carrier_out_.Send(kRelay, enet);
  stranger_out_.Send(kRelay, enet);
  feed_out_.Send(kRelay, enet);
  Deliver();
  int to_carrier = 0, to_spectator = 0, elsewhere = 0;
  for (const Datagram& d : net_.seen) {
    if (d.from != kRelay) continue;
    (d.to == kCarrier ? to_carrier : d.to == kSpectator ? to_spectator : elsewhere) += d.bytes == enet;
  }
  EXPECT_EQ(to_carrier, 1);
  EXPECT_EQ(to_spectator, 1);
  EXPECT_EQ(elsewhere, 0);
}

TEST_F(RoomMeetingTest, TheFeedPunchesEachSpectatorForABoundedTime) {
  const std::uint64_t code = MakeRoom();
  feed_code_ = code;
  Run(500);
  net_.drop = [](const Datagram& d) { return d.from == kFeed && d.to == kSpectator; };
  carry_ = false;
  Watch(code);
  Run(9000);
  ASSERT_EQ(watch_->state(), RoomWatch::State::Failed);
  // Asked again and again, the relay told the feed each time; it punched for 2 s all the same.
  EXPECT_GE(Sent(kRelay, kFeed, RelayKind::Peer), 3);
  EXPECT_LE(Sent(kFeed, kSpectator, RelayKind::Punch), static_cast<int>(kPunchMs / kPunchEveryMs) + 1);
  // Asked to carry it, the relay asked the feed once for each of its requests, at most.
  EXPECT_LE(Sent(kRelay, kFeed, RelayKind::Carrier), Sent(kSpectator, kRelay, RelayKind::Carry));
  // And the spectator gave its place up.
  EXPECT_EQ(Sent(kSpectator, kRelay, RelayKind::Leave), 2);
}

TEST_F(RoomMeetingTest, StrangersChangeNothing) {
  const std::uint64_t code = MakeRoom();
  feed_code_ = code;
  Run(500);
  Watch(code);
  // A forged introduction from someone other than the relay, and forged punch answers.
  RelayMessage peer;
  peer.kind = RelayKind::Peer;
  peer.code = code;
  peer.other_nonce = 5;
  peer.other_public = kStranger;
  stranger_out_.Send(kSpectator, net::EncodeRelay(peer));
  RelayMessage ack;
  ack.kind = RelayKind::PunchAck;
  ack.nonce = 5;
  ack.other_nonce = kSpectatorNonce;
  stranger_out_.Send(kSpectator, net::EncodeRelay(ack));
  RelayMessage punch;
  punch.kind = RelayKind::Punch;
  punch.nonce = 5;
  punch.other_nonce = kFeedNonce;
  stranger_out_.Send(kFeed, net::EncodeRelay(punch));
  stranger_out_.Send(kSpectator, Bytes{'K', 'N', 'R', 'L', 1});
  Deliver();
  EXPECT_EQ(watch_->state(), RoomWatch::State::Asking);
  EXPECT_EQ(Sent(kFeed, kStranger, RelayKind::PunchAck), 0);
  Run(3000);
  ASSERT_EQ(watch_->state(), RoomWatch::State::Done) << watch_->Failure();
  EXPECT_EQ(watch_->Path(), kFeed);
  // Once done, nothing more moves it.
  ack.nonce = kFeedNonce;
  stranger_out_.Send(kSpectator, net::EncodeRelay(ack));
  Deliver();
  EXPECT_EQ(watch_->Path(), kFeed);
}

TEST_F(RoomMeetingTest, AFeedTheRelayNeverAnswersStopsAsking) {
  const std::uint64_t code = MakeRoom();
  feed_code_ = code;
  net_.drop = [](const Datagram& d) { return d.from == kFeed; };
  Run(6000);
  EXPECT_FALSE(feed_->Registered());
  EXPECT_NE(feed_->Failure().find("did not answer"), std::string::npos) << feed_->Failure();
  const int asked = Sent(kFeed, kRelay, RelayKind::Feed);
  EXPECT_LE(asked, static_cast<int>(kAskMs / kAskEveryMs) + 1);
  Run(2000);
  EXPECT_EQ(Sent(kFeed, kRelay, RelayKind::Feed), asked);
}

TEST_F(RoomMeetingTest, AFeedWithoutTheCreatorsProofIsRefused) {
  const std::uint64_t code = MakeRoom();
  feed_code_ = code;
  feed_proof_ = 12;
  Run(500);
  EXPECT_FALSE(feed_->Registered());
  EXPECT_NE(feed_->Failure().find("no longer knows this room"), std::string::npos) << feed_->Failure();
  // It stops asking.
  const int asked = Sent(kFeed, kRelay, RelayKind::Feed);
  Run(2000);
  EXPECT_EQ(Sent(kFeed, kRelay, RelayKind::Feed), asked);
}

}  // namespace
}  // namespace knl::watch
