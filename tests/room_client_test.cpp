// Pages meeting in a room of the relay's own core, in memory on a simulated
// clock (RelayedLink: the room client, then the datagram link): the creator
// gets a code and waits, the guest joins with it, and the link through the
// relay carries their messages; each failure (an
// unknown code, a relay that never answers or stops answering) says so.
#include "net/room_client.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "net/datagram_link.h"
#include "net/relayed_link.h"
#include "relay/relay.h"

namespace knl::net {
namespace {

using Bytes = std::vector<std::uint8_t>;

class Hub;

// A page: its room and then its link, on its one socket.
struct Page final : DatagramLink::Output {
  Page(Hub& hub, PeerAddress at, bool create, std::uint64_t code, std::uint64_t nonce)
      : hub(hub), at(at), relayed(*this, create, code, nonce, "relay.test:7772") {}
  void SendDatagram(const std::uint8_t* data, std::size_t size) override;

  void Receive(std::uint64_t now, const Bytes& bytes) { relayed.Receive(now, bytes.data(), bytes.size()); }
  void Tick(std::uint64_t now) {
    relayed.Tick(now);
    DatagramLink::Event e;
    while (relayed.Link().Next(&e)) {
      if (e.kind == DatagramLink::Event::Kind::Connected) connected = true;
      if (e.kind == DatagramLink::Event::Kind::Message) got.push_back(e.bytes);
      if (e.kind == DatagramLink::Event::Kind::Closed) closed = true;
    }
  }

  Hub& hub;
  PeerAddress at;
  RelayedLink relayed;
  bool connected = false;
  bool closed = false;
  std::vector<Bytes> got;
};

// The relay's core and the wires to and from it, 5 ms each way.
class Hub final : public relay::Sender {
 public:
  Hub() : relay_(relay::RelayConfig{}, [this] { return random_ += 0x9E3779B97F4A7C15ull; }) {}

  Page& Add(bool create, std::uint64_t code = 0) {
    const PeerAddress at{0x000A0000u + static_cast<std::uint32_t>(pages_.size()) + 1, 1};  // pages' addresses
    pages_.push_back(std::make_unique<Page>(*this, at, create, code, 100 + pages_.size()));
    pages_.back()->relayed.Start(now);
    return *pages_.back();
  }
  void ToRelay(const PeerAddress& from, const std::uint8_t* data, std::size_t size) {
    if (relay_up && (links_up || IsRelayDatagram(data, size)))
      to_relay_.push_back(Wire{now + 5, from, Bytes(data, data + size)});
  }
  void Send(const PeerAddress& to, const std::uint8_t* data, std::size_t size) override {
    to_pages_.push_back(Wire{now + 5, to, Bytes(data, data + size)});
  }
  void Run(std::uint64_t ms) {
    for (const std::uint64_t end = now + ms; now < end;) {
      ++now;
      while (!to_relay_.empty() && to_relay_.front().due <= now) {
        const Wire w = std::move(to_relay_.front());
        to_relay_.pop_front();
        relay_.Receive(now, w.who, w.bytes.data(), w.bytes.size(), *this);
      }
      while (!to_pages_.empty() && to_pages_.front().due <= now) {
        const Wire w = std::move(to_pages_.front());
        to_pages_.pop_front();
        for (auto& page : pages_)
          if (page->at == w.who) page->Receive(now, w.bytes);
      }
      for (auto& page : pages_) page->Tick(now);
    }
  }

  std::uint64_t now = 1000;
  bool relay_up = true;
  bool links_up = true;  // false: the relay answers, but nothing it forwards gets through

 private:
  struct Wire {
    std::uint64_t due;
    PeerAddress who;
    Bytes bytes;
  };
  std::uint64_t random_ = 0;
  relay::Relay relay_;
  std::deque<Wire> to_relay_, to_pages_;
  std::vector<std::unique_ptr<Page>> pages_;
};

void Page::SendDatagram(const std::uint8_t* data, std::size_t size) {
  hub.ToRelay(at, data, size);
}

TEST(RoomClient, TwoPagesMeetAndTalkThroughTheRelay) {
  Hub hub;
  Page& creator = hub.Add(true);
  hub.Run(100);
  ASSERT_EQ(creator.relayed.state(), RelayedLink::State::Meeting);
  ASSERT_NE(creator.relayed.Code(), 0u);
  hub.Run(3000);  // waiting a while keeps the room
  Page& guest = hub.Add(false, creator.relayed.Code());
  hub.Run(200);
  EXPECT_EQ(creator.relayed.state(), RelayedLink::State::Connected);
  EXPECT_EQ(guest.relayed.state(), RelayedLink::State::Connected);
  EXPECT_TRUE(creator.connected && guest.connected);
  for (std::uint8_t i = 0; i < 10; ++i) {
    creator.relayed.Link().Send(hub.now, Bytes{'h', i}, true);
    guest.relayed.Link().Send(hub.now, Bytes{'g', i}, i % 2 == 0);
  }
  // The link's own keep-alives hold the relayed room open far past a member's silence limit.
  hub.Run(60 * 1000);
  ASSERT_EQ(guest.got.size(), 10u);
  EXPECT_EQ(guest.got[9], (Bytes{'h', 9}));
  EXPECT_EQ(creator.got.size(), 10u);
  EXPECT_FALSE(creator.closed || guest.closed);
}

TEST(RoomClient, EachFailureSaysWhy) {
  {
    Hub hub;
    Page& guest = hub.Add(false, 0x12345);
    hub.Run(100);
    EXPECT_EQ(guest.relayed.state(), RelayedLink::State::Closed);
    EXPECT_EQ(guest.relayed.Failure(), RefusedText(RefusedWhy::Unknown));
  }
  {
    Hub hub;
    hub.relay_up = false;
    Page& creator = hub.Add(true);
    hub.Run(RoomClient::kAskMs - 10);
    EXPECT_EQ(creator.relayed.state(), RelayedLink::State::Meeting);
    hub.Run(20);
    EXPECT_EQ(creator.relayed.state(), RelayedLink::State::Closed);
    EXPECT_EQ(creator.relayed.Failure(), "the relay at relay.test:7772 does not answer");
  }
  {
    Hub hub;
    Page& creator = hub.Add(true);
    hub.Run(100);
    hub.relay_up = false;
    hub.Run(RoomClient::kAskMs + 100);
    EXPECT_EQ(creator.relayed.state(), RelayedLink::State::Closed);
    EXPECT_EQ(creator.relayed.Failure(), "the relay stopped answering");
  }
}

TEST(RoomClient, AGuestWhoseHostNeverAnswersIsToldSo) {
  Hub hub;
  Page& creator = hub.Add(true);
  hub.Run(100);
  Page& guest = hub.Add(false, creator.relayed.Code());
  hub.links_up = false;
  hub.Run(200);
  EXPECT_EQ(guest.relayed.state(), RelayedLink::State::Linking);
  hub.Run(DatagramLink::kConnectMs);
  EXPECT_EQ(guest.relayed.state(), RelayedLink::State::Closed);
  EXPECT_EQ(guest.relayed.Failure(), "the other player did not answer through the relay");
}

TEST(RoomClient, AFullRoomRefusesAThirdPage) {
  Hub hub;
  Page& creator = hub.Add(true);
  hub.Run(100);
  hub.Add(false, creator.relayed.Code());
  hub.Run(100);
  Page& third = hub.Add(false, creator.relayed.Code());
  hub.Run(100);
  EXPECT_EQ(third.relayed.state(), RelayedLink::State::Closed);
  EXPECT_EQ(third.relayed.Failure(), RefusedText(RefusedWhy::RoomFull));
}

}  // namespace
}  // namespace knl::net
