// A page's whole way to the other player on its one socket to the relay: the
// room (RoomClient) and then the game's own link (DatagramLink) through it,
// both on the same datagrams, told apart by their first bytes. What a
// session's transport for the page stands on; free of sockets and clocks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "net/datagram_link.h"
#include "net/room_client.h"

namespace knl::net {

class RelayedLink {
 public:
  enum class State { Meeting, Linking, Connected, Closed };

  // The creator plays Player 1 and listens; the guest joins `code` and connects.
  RelayedLink(DatagramLink::Output& out, bool create, std::uint64_t code, std::uint64_t nonce,
              const std::string& relay_name);

  // Starts the meeting; once only, later calls change nothing.
  void Start(std::uint64_t now_ms);
  bool Started() const { return started_; }
  void Receive(std::uint64_t now_ms, const std::uint8_t* data, std::size_t size);
  void Tick(std::uint64_t now_ms);

  State state() const;
  // The room's code once the relay has given it.
  std::uint64_t Code() const { return room_.Code(); }
  bool Creator() const { return room_.creator(); }
  // Closed: why, as the player reads it ("" for a goodbye of the other side's,
  // which the link's event carries).
  const std::string& Failure() const { return failure_; }
  DatagramLink& Link() { return link_; }

 private:
  RoomClient room_;
  DatagramLink link_;
  std::string failure_;
  bool started_ = false;
  bool connecting_ = false;
  bool link_closed_ = false;
};

}  // namespace knl::net
