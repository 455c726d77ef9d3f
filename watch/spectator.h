// A spectator's side: connects to a host's spectators' port and reads the
// bouts it sends, each message checked before the game sees it. The port is
// named by its address, or found through a room's relay by the room's code.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "replay/replay.h"

struct _ENetHost;  // NOLINT(bugprone-reserved-identifier): ENet's own name
struct _ENetPeer;  // NOLINT(bugprone-reserved-identifier): ENet's own name

namespace knl::watch {

class RoomWatch;

struct Message {
  enum class Kind { None, Connected, Start, Tick, CatchUp, End, Closed } kind = Kind::None;
  replay::Replay start;             // Start: the bout's start, without events
  std::uint32_t tick = 0;           // Tick: the bout's tick; CatchUp: the ticks so far; End: its length
  std::vector<replay::Event> keys;  // Tick: its keys, in order; CatchUp: every tick's so far
  std::uint64_t final_sum = 0;      // End
  std::string why;                  // Closed
};

// Reads one message; false with a one-line reason when it is none.
bool ParseMessage(const std::uint8_t* data, std::size_t size, Message* m, std::string* error);

class Spectator {
 public:
  Spectator();
  Spectator(const Spectator&) = delete;
  Spectator& operator=(const Spectator&) = delete;
  ~Spectator();

  // Starts connecting; Next says Connected once the host answers, or Closed
  // when it has not within 5 s. Nothing here waits for the host.
  bool Connect(const std::string& host, std::uint16_t port, std::string* error);
  // Starts asking the relay for the port of the room of `code`; Next says
  // Connected once the port answers, or Closed with the reason none was found
  // (an unknown code, no spectators' port, no path through the routers that the
  // relay could carry either).
  // Without `punch` the relay carries the watch at once (for tests of its carrying).
  bool WatchRoom(const std::string& relay_host, std::uint16_t relay_port, std::uint64_t code,
                 std::string* error, bool punch = true);
  // The next message, waiting up to `wait_ms`; Kind::None when none came.
  Message Next(int wait_ms);
  bool Connected() const { return connected_; }
  // Whether the host's port ever answered.
  bool EverConnected() const { return ever_connected_; }
  const std::string& Where() const { return where_; }

 private:
  bool OpenHost(std::string* error);
  // Starts ENet's hand-shake with the port at `ip` (host byte order); false without a peer.
  bool StartConnect(std::uint32_t ip, std::uint16_t port, const std::string& where);
  Message Meet(int wait_ms);

  _ENetHost* host_ = nullptr;  // NOLINT(bugprone-reserved-identifier)
  _ENetPeer* peer_ = nullptr;  // NOLINT(bugprone-reserved-identifier)
  std::unique_ptr<RoomWatch> room_;
  bool meeting_ = false;  // still finding the room's port
  bool connected_ = false;
  bool ever_connected_ = false;
  bool connecting_ = false;
  std::uint64_t deadline_ms_ = 0;
  std::string where_;
};

}  // namespace knl::watch
