// The player's side of a room against a stand-in relay on 127.0.0.1: answers
// from anywhere but the relay change nothing, a refusal ends the meeting with
// its one line, and a side told that the other player is at its own address
// (two homes with the same private address) never takes its own punch for
// the other's answer. A room-mate that is a page is met at once and spoken to
// over the game's own link, through the relay only.
#include "net/rendezvous.h"

#include <enet/enet.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "net/datagram_link.h"
#include "net/relay_path.h"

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
  // The next datagram of any kind within `wait_ms`, while the rendezvous (if any) runs.
  std::vector<std::uint8_t> Raw(int wait_ms) {
    for (int i = 0; i < wait_ms / 10; ++i) {
      std::uint8_t data[2048];
      ENetBuffer buffer{data, sizeof data};
      ENetAddress sender{};
      enet_uint32 condition = ENET_SOCKET_WAIT_RECEIVE;
      if (enet_socket_wait(socket_, &condition, 10) != 0 || !(condition & ENET_SOCKET_WAIT_RECEIVE)) continue;
      const int got = enet_socket_receive(socket_, &sender, &buffer, 1);
      if (got > 0) return std::vector<std::uint8_t>(data, data + got);
    }
    return {};
  }
  void Send(const PeerAddress& to, const RelayMessage& m) { SendBytes(to, EncodeRelay(m)); }
  void SendBytes(const PeerAddress& to, const std::vector<std::uint8_t>& bytes) {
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
  // A page speaks the game's own link, not ENet: the guest's hand-shake goes to the relay.
  EXPECT_TRUE(r.MateIsPage());
  std::unique_ptr<Transport> link = r.TakeTransport();
  ASSERT_NE(link, nullptr);
  ASSERT_TRUE(link->Connect("127.0.0.1", relay.Port(), &error)) << error;
  LinkEvent e;
  link->Poll(0, &e);
  const std::vector<std::uint8_t> hello = relay.Raw(1000);
  EXPECT_TRUE(DatagramLink::IsLinkDatagram(hello.data(), hello.size())) << hello.size() << " bytes";
}

// What the relay passes on, as a guest's link would send it.
struct Captured final : DatagramLink::Output {
  void SendDatagram(const std::uint8_t* data, std::size_t size) override {
    sent.emplace_back(data, data + size);
  }
  std::vector<std::vector<std::uint8_t>> sent;
};

// The creator whose guest is a page finishes at once, without waiting for
// ENet, and hears the page's link through the relay only.
TEST(Rendezvous, ACreatorWhoseGuestIsAPageHearsItsLinkThroughTheRelayOnly) {
  FakeRelay relay, stranger;
  RendezvousSettings settings = Joining(relay.Port());
  settings.create = true;
  Rendezvous r(settings);
  std::string error;
  ASSERT_TRUE(r.Start(&error)) << error;
  RelayMessage create;
  PeerAddress player;
  ASSERT_TRUE(relay.Next(r, &create, &player));
  ASSERT_EQ(create.kind, RelayKind::Create);
  RelayMessage m;
  m.kind = RelayKind::Waiting;
  m.code = 0x777;
  relay.Send(player, m);
  for (int i = 0; i < 50 && r.state() != Rendezvous::State::Waiting; ++i) r.Step(10);
  ASSERT_EQ(r.state(), Rendezvous::State::Waiting);
  m.kind = RelayKind::Peer;
  m.other_nonce = create.nonce + 1;
  m.you = player;
  relay.Send(player, m);
  for (int i = 0; i < 50 && r.state() != Rendezvous::State::Done; ++i) r.Step(10);
  ASSERT_EQ(r.state(), Rendezvous::State::Done);
  ASSERT_TRUE(r.MateIsPage());
  std::unique_ptr<Transport> link = r.TakeTransport();
  ASSERT_TRUE(link->Listen("", 0, &error)) << error;
  EXPECT_GE(link->Descriptor(), 0) << "the window waits on the room's socket";

  Captured page_out;
  DatagramLink page(page_out, 42);
  page.Connect(1);
  ASSERT_FALSE(page_out.sent.empty());
  LinkEvent e;
  stranger.SendBytes(player, page_out.sent.back());
  EXPECT_FALSE(link->Poll(200, &e)) << "a stranger's hand-shake was taken";
  relay.SendBytes(player, page_out.sent.back());
  ASSERT_TRUE(link->Poll(1000, &e));
  EXPECT_EQ(e.kind, LinkEvent::Kind::Connected);
  const std::vector<std::uint8_t> welcome = relay.Raw(1000);
  EXPECT_TRUE(DatagramLink::IsLinkDatagram(welcome.data(), welcome.size()));
}

// A page met in the room that never sends its hand-shake closes the link in time.
TEST(RelayPathTransport, ACreatorGivesUpOnAPageThatNeverSpeaks) {
  FakeRelay relay;
  ASSERT_EQ(enet_initialize(), 0);
  ENetAddress any{};
  LinkHandover handover;
  handover.host = enet_host_create(&any, 2, 2, 0, 0);
  ASSERT_NE(handover.host, nullptr);
  handover.hosting = true;
  RelayPathTransport link(handover, PeerAddress{0x7F000001, relay.Port()}, 5, {}, 100);
  EXPECT_EQ(handover.host, nullptr) << "the transport owns the host now";
  std::string error;
  ASSERT_TRUE(link.Listen("", 0, &error)) << error;
  LinkEvent e;
  bool closed = false;
  for (int i = 0; i < 20 && !closed; ++i) closed = link.Poll(50, &e) && e.kind == LinkEvent::Kind::Closed;
  EXPECT_TRUE(closed);
  EXPECT_FALSE(link.Connected());
}

}  // namespace
}  // namespace knl::net
