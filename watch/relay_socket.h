// What the feed and the spectator share to meet through a relay on their own
// ENet socket: the relay's datagrams sent on it directly, this machine's
// address towards the relay, a fresh nonce and the clock.
#pragma once

#include <enet/enet.h>

#include <cstdint>
#include <string>
#include <vector>

#include "watch/room_meeting.h"

namespace knl::watch {

// Datagrams sent straight on an ENet host's socket, beside ENet's own.
class SocketOutbox final : public Outbox {
 public:
  explicit SocketOutbox(ENetSocket socket) : socket_(socket) {}
  void Send(const PeerAddress& to, const std::vector<std::uint8_t>& bytes) override;

 private:
  ENetSocket socket_;
};

// The address this machine sends to `to` from, as its own network knows it (0 when unknown).
std::uint32_t LocalAddressTowards(const PeerAddress& to);
std::uint64_t DrawNonce();  // never 0
std::uint64_t NowMs();      // a steady clock
PeerAddress FromEnet(const ENetAddress& a);

}  // namespace knl::watch
