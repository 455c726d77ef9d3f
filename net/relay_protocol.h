// The messages between the game and its relay, and between the two players
// while they punch through their routers. Each starts with the four bytes
// "KNRL" and a version: ENet's own datagrams never start so (their first two
// bytes name a peer, and no host of the game has peer 0xB4E), so a relay and
// a game tell them apart by the first bytes alone. Numbers are big-endian.
// A player's requests are padded to at least the size of any answer, so a
// relay answering a forged sender sends no more than it was sent.
//
// Spectators of a room's bout meet its host's spectators' port the same way:
// the host registers that port's socket for its room (Feed, proved by the
// creator's nonce, before any guest has heard it), a spectator asks to watch
// the code (Watch), and the relay tells each the other's addresses (Peer);
// both punch, and the spectator's ENet connects to the port directly. Both
// keep their place with Stay and give it up with Leave. Where no path opens,
// the spectator asks to be carried (Carry); the relay asks the port for a
// socket of its own for that spectator (Carrier), which registers (Carrying),
// and the relay then forwards between the two, as between a room's players.
// These kinds came after the first; the others are unchanged, so the version
// stays, and an older relay drops the new ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace knl::net {

inline constexpr std::uint8_t kRelayMagic[4] = {'K', 'N', 'R', 'L'};
inline constexpr std::uint8_t kRelayVersion = 1;
// The size of every request, and the bound of every answer.
inline constexpr std::size_t kRelayRequestSize = 48;
// The spectators a room's bout takes at once, as its host's port does.
inline constexpr int kRelayWatchersPerRoom = 16;

// An IPv4 address and UDP port, in host byte order.
struct PeerAddress {
  std::uint32_t ip = 0;
  std::uint16_t port = 0;
  bool operator==(const PeerAddress& o) const { return ip == o.ip && port == o.port; }
  bool operator!=(const PeerAddress& o) const { return !(*this == o); }
};

// "1.2.3.4:5".
std::string AddressText(const PeerAddress& a);

enum class RelayKind : std::uint8_t {
  Create = 1,     // player to relay: make a room
  Join = 2,       // player to relay: enter the room of a code
  Stay = 3,       // player to relay: still here (answered by Waiting or Peer)
  Leave = 4,      // player to relay: gone
  Waiting = 5,    // relay to creator: the room, still without a guest
  Peer = 6,       // relay to a member: the other member
  Refused = 7,    // relay to a player: no
  Punch = 8,      // player to player: are you there?
  PunchAck = 9,   // player to player: yes, I heard you there
  Feed = 10,      // host's spectators' port to relay: spectators of this room come here
  Watch = 11,     // spectator to relay: let me watch the room of a code
  Carry = 12,     // spectator to relay: no path opened, carry my watch
  Carrier = 13,   // relay to the spectators' port: open a socket to carry this spectator
  Carrying = 14,  // the spectators' port's new socket to relay: I carry this spectator
};

enum class RefusedWhy : std::uint8_t {
  Full = 1,       // the relay has as many rooms as it may keep
  Unknown = 2,    // no room has this code (or it has expired)
  RoomFull = 3,   // the room has its guest already
  Limited = 4,    // too many wrong codes or new rooms from this address: wait
  NotMember = 5,  // a keep-alive from someone the room does not know
  Watchers = 6,   // the room's bout has as many spectators as it takes
};

struct RelayMessage {
  RelayKind kind = RelayKind::Create;
  std::uint64_t code = 0;  // the room (all but Create, Punch, PunchAck)
  // The sender's own random number (Create, Join, Stay, Leave, Punch, PunchAck, Feed, Watch).
  std::uint64_t nonce = 0;
  PeerAddress lan;  // Create, Join, Feed, Watch: the sender's address in its own network
  // Peer: the other member, as the relay sees it and in its own network, and
  // the receiver itself as the relay sees it.
  // Peer; Punch and PunchAck: the receiver's nonce; Feed: the room creator's;
  // Carrier and Carrying: the spectator's.
  std::uint64_t other_nonce = 0;
  PeerAddress other_public;
  PeerAddress other_lan;
  PeerAddress you;
  RefusedWhy why = RefusedWhy::Unknown;  // Refused
};

// Whether a datagram carries the relay protocol's magic (valid or not).
bool IsRelayDatagram(const std::uint8_t* data, std::size_t size);

std::vector<std::uint8_t> EncodeRelay(const RelayMessage& m);
// False, with m untouched, for anything that is not exactly one valid message.
bool DecodeRelay(const std::uint8_t* data, std::size_t size, RelayMessage* m);

// One line for a refusal, as a player reads it.
std::string RefusedText(RefusedWhy why);

}  // namespace knl::net
