// Pages meeting in a room of the relay's own core, in memory on a simulated
// clock: the creator gets a code and waits, the guest joins with it, and a
// DatagramLink through the relay carries their messages; each failure (an
// unknown code, a relay that never answers or stops answering) says so.
#include "net/room_client.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "net/datagram_link.h"
#include "relay/relay.h"

namespace knl::net {
namespace {

using Bytes = std::vector<std::uint8_t>;

class Hub;

// A page: its room, its link, and whatever the relay sends it.
struct Page final : DatagramLink::Output {
  Page(Hub& hub, PeerAddress at, bool create, std::uint64_t code, std::uint64_t nonce)
      : hub(hub), at(at), room(*this, create, code, nonce, "relay.test:7772"), link(*this, nonce) {}
  void SendDatagram(const std::uint8_t* data, std::size_t size) override;

  void Receive(std::uint64_t now, const Bytes& bytes) {
    if (IsRelayDatagram(bytes.data(), bytes.size())) {
      room.Receive(now, bytes.data(), bytes.size());
    } else {
      link.Receive(now, bytes.data(), bytes.size());
    }
  }
  void Tick(std::uint64_t now) {
    room.Tick(now);
    if (room.state() == RoomClient::State::Done && !started) {
      started = true;
      if (room.creator()) {
        link.Listen();
      } else {
        link.Connect(now);
      }
    }
    // The creator's link listens while it waits: the guest's Hello may come before the relay's word.
    if (room.creator() && room.state() == RoomClient::State::Waiting) link.Listen();
    link.Tick(now);
    DatagramLink::Event e;
    while (link.Next(&e)) {
      if (e.kind == DatagramLink::Event::Kind::Connected) connected = true;
      if (e.kind == DatagramLink::Event::Kind::Message) got.push_back(e.bytes);
      if (e.kind == DatagramLink::Event::Kind::Closed) closed = true;
    }
  }

  Hub& hub;
  PeerAddress at;
  RoomClient room;
  DatagramLink link;
  bool started = false;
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
    pages_.back()->room.Start(now);
    return *pages_.back();
  }
  void ToRelay(const PeerAddress& from, const std::uint8_t* data, std::size_t size) {
    if (relay_up) to_relay_.push_back(Wire{now + 5, from, Bytes(data, data + size)});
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
  ASSERT_EQ(creator.room.state(), RoomClient::State::Waiting);
  ASSERT_NE(creator.room.Code(), 0u);
  hub.Run(3000);  // waiting a while keeps the room
  Page& guest = hub.Add(false, creator.room.Code());
  hub.Run(200);
  EXPECT_EQ(creator.room.state(), RoomClient::State::Done);
  EXPECT_EQ(guest.room.state(), RoomClient::State::Done);
  EXPECT_TRUE(creator.connected && guest.connected);
  for (std::uint8_t i = 0; i < 10; ++i) {
    creator.link.Send(hub.now, Bytes{'h', i}, true);
    guest.link.Send(hub.now, Bytes{'g', i}, i % 2 == 0);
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
    EXPECT_EQ(guest.room.state(), RoomClient::State::Failed);
    EXPECT_EQ(guest.room.Failure(), RefusedText(RefusedWhy::Unknown));
  }
  {
    Hub hub;
    hub.relay_up = false;
    Page& creator = hub.Add(true);
    hub.Run(RoomClient::kAskMs - 10);
    EXPECT_EQ(creator.room.state(), RoomClient::State::Asking);
    hub.Run(20);
    EXPECT_EQ(creator.room.state(), RoomClient::State::Failed);
    EXPECT_EQ(creator.room.Failure(), "the relay at relay.test:7772 does not answer");
  }
  {
    Hub hub;
    Page& creator = hub.Add(true);
    hub.Run(100);
    hub.relay_up = false;
    hub.Run(RoomClient::kAskMs + 100);
    EXPECT_EQ(creator.room.state(), RoomClient::State::Failed);
    EXPECT_EQ(creator.room.Failure(), "the relay stopped answering");
  }
}

TEST(RoomClient, AFullRoomRefusesAThirdPage) {
  Hub hub;
  Page& creator = hub.Add(true);
  hub.Run(100);
  hub.Add(false, creator.room.Code());
  hub.Run(100);
  Page& third = hub.Add(false, creator.room.Code());
  hub.Run(100);
  EXPECT_EQ(third.room.state(), RoomClient::State::Failed);
  EXPECT_EQ(third.room.Failure(), RefusedText(RefusedWhy::RoomFull));
}

}  // namespace
}  // namespace knl::net
