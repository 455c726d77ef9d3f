// Spectators of a networked bout: the host sends each one every confirmed
// tick's keys, as the players agreed on them, over its own UDP port. A
// spectator that comes in during a bout gets its start and its keys so far at
// once, and catches up; one that leaves or stalls is let go and never holds
// the players up: nothing here waits.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/relay_protocol.h"
#include "replay/replay.h"
#include "replay/session_recorder.h"

struct _ENetHost;  // NOLINT(bugprone-reserved-identifier): ENet's own name
struct _ENetPeer;  // NOLINT(bugprone-reserved-identifier): ENet's own name

namespace knl::watch {

class FeedRoom;

// How many may watch at once; a relay keeps as many for a room.
inline constexpr int kMaxSpectators = net::kRelayWatchersPerRoom;
// The spectators' port is the host's next one unless chosen.
inline constexpr std::uint16_t kDefaultPort = 7771;

// The messages, on one reliable channel: 'S' and a replay holding the bout's
// start (no events yet), 'T' and a tick (4 bytes), a count (1) and the
// tick's events (down, code), 'E' and the bout's ticks (4) and final checksum
// (8); to one who comes in during a bout, after its 'S', 'C' and the ticks so
// far (4), a count (4) and each of their events (tick 4, down 1, code 1).
// Numbers are little-endian.
std::vector<std::uint8_t> StartMessage(const replay::Replay& start);
std::vector<std::uint8_t> TickMessage(std::uint32_t tick, const std::vector<replay::Event>& keys);
std::vector<std::uint8_t> EndMessage(std::uint32_t ticks, std::uint64_t final_sum);
std::vector<std::uint8_t> CatchUpMessage(std::uint32_t ticks, const std::vector<replay::Event>& keys);
// A bout with more keys than this is not kept for late spectators, who then
// wait for the next bout: the message stays well under the feed's queue bound.
inline constexpr std::size_t kMaxCatchUpEvents = 1u << 16;

// What a host's session keeps of each bout goes to its spectators too.
class Feed final : public replay::SessionRecorder::Listener {
 public:
  Feed();
  Feed(const Feed&) = delete;
  Feed& operator=(const Feed&) = delete;
  ~Feed() override;

  // Opens the spectators' UDP port (0: any free one) on `address` ("" for all).
  bool Open(const std::string& address, std::uint16_t port, std::string* error);
  std::uint16_t Port() const { return port_; }
  int Watching() const;
  // Spectators may also come by the room's code: the port registers with the
  // room's relay (proved by the creator's nonce, before any guest has come)
  // and punches towards each spectator the relay names.
  void ShowInRoom(const net::PeerAddress& relay, std::uint64_t code, std::uint64_t creator_nonce);
  // The relay has taken the port for the room; why it would not, if it would not.
  bool InRoom() const;
  std::string RoomFailure() const;

  // The bout's start, its confirmed ticks in order (the bout's first is 1), its end.
  void Started(const replay::Replay& start) override;
  void Ticked(std::uint32_t tick, const std::vector<replay::Event>& keys) override;
  void Ended(std::uint32_t ticks, std::uint64_t final_sum) override;
  // Lets spectators come and go; never waits.
  void Service();
  // A datagram of the relay protocol on one of the feed's sockets (the relay's
  // answers, the spectators' punches), which ENet never sees.
  void Heard(_ENetHost* host, const net::PeerAddress& from, const std::uint8_t* data,  // NOLINT
             std::size_t size);

 private:
  struct Carrier;
  void Send(const std::vector<std::uint8_t>& message, bool to_all);
  // The port's own socket and one for each spectator the relay carries.
  std::vector<_ENetHost*> Hosts() const;                // NOLINT(bugprone-reserved-identifier)
  void ServiceHost(_ENetHost* host, Carrier* carrier);  // NOLINT(bugprone-reserved-identifier)
  void OpenCarriers(std::uint64_t now_ms);
  // One who comes in during a bout gets its start and its keys so far.
  void CatchUp(_ENetPeer* peer);  // NOLINT(bugprone-reserved-identifier)

  _ENetHost* host_ = nullptr;  // NOLINT(bugprone-reserved-identifier)
  std::uint16_t port_ = 0;
  std::unique_ptr<FeedRoom> room_;
  std::vector<Carrier> carriers_;
  // The bout under way, for spectators who come in during it.
  std::vector<std::uint8_t> start_;  // its start message; empty between bouts or past the bound
  std::vector<replay::Event> so_far_;
  std::uint32_t ticks_ = 0;
};

}  // namespace knl::watch
