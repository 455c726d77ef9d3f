// The relay's rooms, free of sockets and clocks: every datagram comes in with
// its sender and the time, and whatever the relay answers or forwards goes
// out through a Sender. A room holds its two members' addresses as the relay
// sees them; a datagram that is not the relay's own protocol, from a
// member's address, goes verbatim to the other member and to nobody else.
// A room may also hold its host's spectators' port (its feed), which keeps the
// room while the players have left it for a direct bout, and the spectators
// being introduced to that port, at most as many as it takes; the relay
// introduces them, and carries one for whom no path opened between it and a
// socket the port opens for it alone, as between two members.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

#include "net/relay_protocol.h"
#include "relay/rate_limit.h"

namespace knl::relay {

using net::PeerAddress;

// Pages reach the relay over WebSocket, not UDP: each connection stands in
// the rooms under an address of 0.0.0.0/8, which no datagram on a network
// ever comes from. A page has no direct path, so its room's other member is
// told no address to punch.
inline bool IsPageAddress(const PeerAddress& a) {
  return a.ip != 0 && (a.ip >> 24) == 0;
}

class Sender {
 public:
  virtual ~Sender() = default;
  virtual void Send(const PeerAddress& to, const std::uint8_t* data, std::size_t size) = 0;
};

struct RelayConfig {
  std::size_t max_rooms = 10000;
  std::uint64_t guest_wait_ms = 10 * 60 * 1000;  // a room without a guest lives this long
  std::uint64_t member_silent_ms = 30 * 1000;    // a member not heard for this long has left
  std::size_t limit_slots = 4096;                // the rate limits' buckets
  int wrong_code_burst = 5;                      // wrong codes at once, then one per refill
  std::uint64_t wrong_code_refill_ms = 2000;
  int create_burst = 5;  // new rooms at once from one address, then one per refill
  std::uint64_t create_refill_ms = 5000;
  std::size_t max_datagram = 1500;  // larger datagrams are not forwarded
  std::size_t max_watchers = 4096;  // spectators of all rooms at once
  std::uint64_t watcher_silent_ms = 10 * 1000;
  int watch_burst = 16;  // new spectators at once from one address (a party behind one router)
  std::uint64_t watch_refill_ms = 1000;
};

class Relay {
 public:
  // `random` gives the room codes and the rate limits' key: the process's
  // secure random source in the program, a fixed sequence in tests.
  Relay(const RelayConfig& config, std::function<std::uint64_t()> random,
        std::function<void(const std::string&)> log = nullptr);

  void Receive(std::uint64_t now_ms, const PeerAddress& from, const std::uint8_t* data, std::size_t size,
               Sender& out);
  // The member at `where` has gone without a word (a page's socket closed).
  void Gone(const PeerAddress& where);
  // Drops the rooms whose time is up: call it about once a second.
  void Expire(std::uint64_t now_ms);

  std::size_t Rooms() const { return rooms_.size(); }
  std::uint64_t Forwarded() const { return forwarded_; }
  std::uint64_t Dropped() const { return dropped_; }
  // An upper bound of the memory this relay's state takes with every room in
  // use, and what one room adds to it.
  std::size_t MemoryBound() const;
  static std::size_t BytesPerRoom();

 private:
  struct Member {
    PeerAddress where;
    PeerAddress lan;
    std::uint64_t nonce = 0;
    std::uint64_t heard_ms = 0;
    bool present = false;
  };
  struct Room {
    std::uint64_t created_ms = 0;
    bool had_guest = false;     // a room takes one guest in its life
    std::uint8_t watchers = 0;  // spectators being introduced or watching
    Member members[2];
    Member feed;  // the host's spectators' port
  };
  struct Watcher {
    std::uint64_t code = 0;
    std::uint64_t nonce = 0;
    std::uint64_t heard_ms = 0;
    bool carried = false;  // asked to be carried
    PeerAddress carrier;   // the port's socket that carries it, once registered
  };

  void Control(std::uint64_t now_ms, const PeerAddress& from, const net::RelayMessage& m, Sender& out);
  void Create(std::uint64_t now_ms, const PeerAddress& from, const net::RelayMessage& m, Sender& out);
  void Join(std::uint64_t now_ms, const PeerAddress& from, const net::RelayMessage& m, Sender& out);
  void Stay(std::uint64_t now_ms, const PeerAddress& from, const net::RelayMessage& m, Sender& out);
  void Feed(std::uint64_t now_ms, const PeerAddress& from, const net::RelayMessage& m, Sender& out);
  void Watch(std::uint64_t now_ms, const PeerAddress& from, const net::RelayMessage& m, Sender& out);
  // A Stay or Leave of the feed or a spectator; false when it is neither's.
  bool KeepFeedOrWatcher(std::uint64_t now_ms, const PeerAddress& from, const net::RelayMessage& m,
                         bool leave, Sender& out);
  void DropWatcher(std::uint64_t key);
  void Carry(std::uint64_t now_ms, const PeerAddress& from, const net::RelayMessage& m, Sender& out);
  void Carrying(std::uint64_t now_ms, const PeerAddress& from, const net::RelayMessage& m, Sender& out);
  void TellCarried(std::uint64_t code, const Room& room, const PeerAddress& watcher, Sender& out);
  void ForwardCarried(std::uint64_t now_ms, const PeerAddress& from, const std::uint8_t* data,
                      std::size_t size, Sender& out);
  void TellWatch(std::uint64_t code, const Room& room, const PeerAddress& watcher, const net::RelayMessage& m,
                 Sender& out);
  void Forward(std::uint64_t now_ms, const PeerAddress& from, const std::uint8_t* data, std::size_t size,
               Sender& out);
  // The room and seat of the member at `from` with `nonce`, or null.
  Room* MemberAt(const PeerAddress& from, std::uint64_t code, std::uint64_t nonce, int* seat);
  void Remove(std::uint64_t code, const char* why);
  // A room is over once its creator has left it before a guest came, or
  // both players and its feed have.
  static bool Over(const Room& room);
  void LeaveSeat(std::uint64_t code, Room& room, int seat);
  void Refuse(const PeerAddress& to, std::uint64_t code, net::RefusedWhy why, Sender& out);
  void TellPeer(std::uint64_t code, const Room& room, int seat, Sender& out);
  void Reply(const PeerAddress& to, const net::RelayMessage& m, Sender& out);
  void Log(const std::string& line);
  std::uint64_t NewCode();

  static std::uint64_t Key(const PeerAddress& a) { return (std::uint64_t{a.ip} << 16) | a.port; }
  static PeerAddress AddressOf(std::uint64_t key) {
    return PeerAddress{static_cast<std::uint32_t>(key >> 16), static_cast<std::uint16_t>(key & 0xFFFF)};
  }

  RelayConfig config_;
  std::function<std::uint64_t()> random_;
  std::function<void(const std::string&)> log_;
  std::unordered_map<std::uint64_t, Room> rooms_;              // by code
  std::unordered_map<std::uint64_t, std::uint64_t> seats_;     // a member's address: its room's code
  std::unordered_map<std::uint64_t, Watcher> watchers_;        // by the spectator's address
  std::unordered_map<std::uint64_t, std::uint64_t> carriers_;  // a carrying socket: its spectator's address
  RateLimit wrong_codes_;
  RateLimit creations_;
  RateLimit watches_;
  std::uint64_t forwarded_ = 0;
  std::uint64_t dropped_ = 0;
};

}  // namespace knl::relay
