// The player's side of a room against a stand-in relay on 127.0.0.1: answers
// from anywhere but the relay change nothing, a refusal ends the meeting with
// its one line, and a side told that the other player is at its own address
// (two homes with the same private address) never takes its own punch for
// the other's answer.
#include "net/rendezvous.h"

#include <enet/enet.h>
#include <gtest/gtest.h>

#include <vector>

namespace knl::net {
namespace {

// A bare UDP socket on 127.0.0.1 that plays the relay, or a stranger.
class FakeRelay {
 public:
  FakeRelay() {
    enet_initialize();
    socket_ = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    ENetAddress at{};
    at.host = ENET_HOST_TO_NET_32(0x7F000001);
    enet_socket_bind(socket_, &at);
    enet_socket_get_address(socket_, &at);
    port_ = at.port;
  }
  ~FakeRelay() { enet_socket_destroy(socket_); }
  std::uint16_t Port() const { return port_; }

  // Waits up to 2 s for a request while the rendezvous runs; false without one.
  bool Next(Rendezvous& r, RelayMessage* m, PeerAddress* from) {
    for (int i = 0; i < 200; ++i) {
      r.Step(10);
      std::uint8_t data[256];
      ENetBuffer buffer{data, sizeof data};
      ENetAddress sender{};
      enet_uint32 condition = ENET_SOCKET_WAIT_RECEIVE;
      if (enet_socket_wait(socket_, &condition, 0) != 0 || !(condition & ENET_SOCKET_WAIT_RECEIVE)) continue;
      const int got = enet_socket_receive(socket_, &sender, &buffer, 1);
      if (got > 0 && DecodeRelay(data, static_cast<std::size_t>(got), m)) {
        *from = PeerAddress{ENET_NET_TO_HOST_32(sender.host), sender.port};
        return true;
      }
    }
    return false;
  }
  void Send(const PeerAddress& to, const RelayMessage& m) {
    const std::vector<std::uint8_t> bytes = EncodeRelay(m);
    ENetAddress address{};
    address.host = ENET_HOST_TO_NET_32(to.ip);
    address.port = to.port;
    ENetBuffer buffer{const_cast<std::uint8_t*>(bytes.data()), bytes.size()};
    enet_socket_send(socket_, &address, &buffer, 1);
  }

 private:
  ENetSocket socket_;
  std::uint16_t port_ = 0;
};

RendezvousSettings Joining(std::uint16_t relay_port) {
  RendezvousSettings s;
  s.create = false;
  s.relay_host = "127.0.0.1";
  s.relay_port = relay_port;
  s.code = 0x12345;
  return s;
}

RelayMessage Refusal(std::uint64_t code, RefusedWhy why) {
  RelayMessage m;
  m.kind = RelayKind::Refused;
  m.code = code;
  m.why = why;
  return m;
}

TEST(Rendezvous, OnlyTheRelaysOwnRefusalEndsTheMeeting) {
  FakeRelay relay, stranger;
  Rendezvous r(Joining(relay.Port()));
  std::string error;
  ASSERT_TRUE(r.Start(&error)) << error;
  RelayMessage join;
  PeerAddress player;
  ASSERT_TRUE(relay.Next(r, &join, &player));
  EXPECT_EQ(join.kind, RelayKind::Join);
  EXPECT_EQ(join.code, 0x12345u);
  stranger.Send(player, Refusal(0x12345, RefusedWhy::RoomFull));
  relay.Send(player, Refusal(0x99999, RefusedWhy::RoomFull));  // another room's
  for (int i = 0; i < 10; ++i) r.Step(10);
  EXPECT_EQ(r.state(), Rendezvous::State::Asking);
  relay.Send(player, Refusal(0x12345, RefusedWhy::Unknown));
  for (int i = 0; i < 50 && r.state() == Rendezvous::State::Asking; ++i) r.Step(10);
  EXPECT_EQ(r.state(), Rendezvous::State::Failed);
  EXPECT_EQ(r.Failure(), RefusedText(RefusedWhy::Unknown));
}

TEST(Rendezvous, ASideNeverTakesItsOwnEchoForTheOtherPlayer) {
  FakeRelay relay;
  Rendezvous r(Joining(relay.Port()));
  std::string error;
  ASSERT_TRUE(r.Start(&error)) << error;
  RelayMessage join;
  PeerAddress player;
  ASSERT_TRUE(relay.Next(r, &join, &player));
  // The other player, says the relay, is where this one is, at home and outside.
  RelayMessage peer;
  peer.kind = RelayKind::Peer;
  peer.code = join.code;
  peer.other_nonce = join.nonce + 1;
  peer.other_public = player;
  peer.other_lan = join.lan;
  peer.you = player;
  relay.Send(player, peer);
  for (int i = 0; i < 300 && r.state() != Rendezvous::State::Done; ++i) r.Step(10);
  ASSERT_EQ(r.state(), Rendezvous::State::Done);
  EXPECT_FALSE(r.Direct()) << "its own punches came back, and no answer from the other";
  EXPECT_EQ(r.Path(), (PeerAddress{0x7F000001, relay.Port()}));
  EXPECT_NE(r.TakeTransport(), nullptr);
}

// A room-mate the relay names no address for (a page, reached through the
// relay alone) is not punched: the guest takes the relay's path at once.
TEST(Rendezvous, ARoomMateWithNoAddressIsReachedThroughTheRelayAtOnce) {
  FakeRelay relay;
  Rendezvous r(Joining(relay.Port()));
  std::string error;
  ASSERT_TRUE(r.Start(&error)) << error;
  RelayMessage join;
  PeerAddress player;
  ASSERT_TRUE(relay.Next(r, &join, &player));
  RelayMessage peer;
  peer.kind = RelayKind::Peer;
  peer.code = join.code;
  peer.other_nonce = join.nonce + 1;
  peer.you = player;
  relay.Send(player, peer);
  for (int i = 0; i < 20 && r.state() != Rendezvous::State::Done; ++i) r.Step(10);
  ASSERT_EQ(r.state(), Rendezvous::State::Done) << "it waited for punches to nowhere";
  EXPECT_FALSE(r.Direct());
  EXPECT_EQ(r.Path(), (PeerAddress{0x7F000001, relay.Port()}));
}

}  // namespace
}  // namespace knl::net
