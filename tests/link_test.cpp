// Two links in one process over 127.0.0.1. A side that answers late, as a
// starved process on a busy machine does, must still get every input
// message: the inputs are the only keep-alive, so losing them all looks like
// silence and ends the session. Every loop is bounded in count and time.
#include "net/link.h"

#include <arpa/inet.h>
#include <enet/enet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace knl::net {
namespace {

// Reads whatever has arrived; counts the messages.
int Drain(Link& link, int wait_ms) {
  int messages = 0;
  LinkEvent e;
  for (bool got = link.Poll(wait_ms, &e); got; got = link.Poll(0, &e)) {
    if (e.kind == LinkEvent::Kind::Message) ++messages;
  }
  return messages;
}

struct LinkPair {
  LinkPair() {
    std::string error;
    EXPECT_TRUE(host.Listen("127.0.0.1", 0, &error)) << error;
    EXPECT_TRUE(guest.Connect("127.0.0.1", host.Port(), &error)) << error;
    for (int i = 0; i < 200 && !(host.Connected() && guest.Connected()); ++i) {
      Drain(host, 5);
      Drain(guest, 5);
    }
    EXPECT_TRUE(host.Connected() && guest.Connected());
  }
  Link host;
  Link guest;
};

TEST(Link, ASideThatAnswersLateStillGetsEveryInput) {
  LinkPair pair;
  const std::vector<std::uint8_t> bytes{1, 2, 3};
  // The guest answers each reliable message some 20 ms late, over and over:
  // the host sees its round trip grow well past the first one.
  for (int i = 0; i < 30; ++i) {
    pair.host.Send(bytes, true);
    Drain(pair.host, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Drain(pair.guest, 0);
    Drain(pair.host, 2);
  }
  constexpr int kInputs = 20;
  int arrived = 0;
  for (int i = 0; i < kInputs; ++i) {
    pair.host.Send(bytes, false);
    Drain(pair.host, 0);
    arrived += Drain(pair.guest, 2);
  }
  for (int i = 0; i < 20 && arrived < kInputs; ++i) arrived += Drain(pair.guest, 5);
  EXPECT_EQ(arrived, kInputs);
}

// An ENet connection request as a client's first datagram carries it: no
// sent time, the checksum, one connect command.
std::vector<std::uint8_t> ConnectRequest(enet_uint32 connect_id) {
  ENetProtocolConnect c{};
  c.header.command =
      static_cast<enet_uint8>(int{ENET_PROTOCOL_COMMAND_CONNECT} | ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE);
  c.header.channelID = 0xFF;
  c.header.reliableSequenceNumber = htons(1);
  c.incomingSessionID = 0xFF;
  c.outgoingSessionID = 0xFF;
  c.mtu = htonl(ENET_HOST_DEFAULT_MTU);
  c.windowSize = htonl(ENET_PROTOCOL_MAXIMUM_WINDOW_SIZE);
  c.channelCount = htonl(2);
  c.packetThrottleInterval = htonl(ENET_PEER_PACKET_THROTTLE_INTERVAL);
  c.packetThrottleAcceleration = htonl(ENET_PEER_PACKET_THROTTLE_ACCELERATION);
  c.packetThrottleDeceleration = htonl(ENET_PEER_PACKET_THROTTLE_DECELERATION);
  c.connectID = connect_id;
  c.data = htonl(0x12345678);
  std::vector<std::uint8_t> bytes(2 + 4 + sizeof c, 0);
  const enet_uint16 peer_id = htons(ENET_PROTOCOL_MAXIMUM_PEER_ID);
  std::memcpy(bytes.data(), &peer_id, 2);
  std::memcpy(bytes.data() + 6, &c, sizeof c);
  ENetBuffer buffer;
  buffer.data = bytes.data();
  buffer.dataLength = bytes.size();
  const enet_uint32 sum = enet_crc32(&buffer, 1);  // over the datagram with a zero checksum
  std::memcpy(bytes.data() + 2, &sum, 4);
  return bytes;
}

// Strangers that start hand-shakes and never finish them, more than the host
// has room for, must not keep the real guest waiting.
TEST(Link, HalfOpenConnectionsDoNotKeepTheGuestOut) {
  Link host;
  std::string error;
  ASSERT_TRUE(host.Listen("127.0.0.1", 0, &error)) << error;
  const int stranger = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(stranger, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(host.Port());
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (enet_uint32 id = 1; id <= 12; ++id) {
    const std::vector<std::uint8_t> bytes = ConnectRequest(id);
    ASSERT_EQ(
        sendto(stranger, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to),
        static_cast<ssize_t>(bytes.size()));
    Drain(host, 2);
  }
  Link guest;
  ASSERT_TRUE(guest.Connect("127.0.0.1", host.Port(), &error)) << error;
  // At once: a second at most, where the strangers' hand-shakes last half a minute.
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 200 && !(host.Connected() && guest.Connected()); ++i) {
    Drain(host, 5);
    Drain(guest, 5);
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(1)) break;
  }
  close(stranger);
  EXPECT_TRUE(host.Connected());
  EXPECT_TRUE(guest.Connected());
}

TEST(Link, AHostNamesWhyItCannotListen) {
  Link first;
  std::string error;
  ASSERT_TRUE(first.Listen("127.0.0.1", 0, &error)) << error;
  Link second;
  EXPECT_FALSE(second.Listen("127.0.0.1", first.Port(), &error));
  EXPECT_EQ(error, "UDP port " + std::to_string(first.Port()) + " is in use");
  Link elsewhere;
  // A documentation address (TEST-NET-1): never one of this machine's.
  EXPECT_FALSE(elsewhere.Listen("192.0.2.7", 7771, &error));
  EXPECT_EQ(error, "the address 192.0.2.7 is not on this machine");
}

}  // namespace
}  // namespace knl::net
