/*
 * Joins the feed's host-order IP addresses to ENet's network-order ones, and supplies its nonces
 * and its clock. Only the IP is swapped; ENet keeps ports in host order.
 */
#include "watch/relay_socket.h"

#include <chrono>
#include <random>

namespace knl::watch {

void SocketOutbox::Send(const PeerAddress& to, const std::vector<std::uint8_t>& bytes) {
  ENetAddress address{};
  address.host = ENET_HOST_TO_NET_32(to.ip);
  address.port = to.port;
  ENetBuffer buffer;
  buffer.data = const_cast<std::uint8_t*>(bytes.data());
  buffer.dataLength = bytes.size();
  enet_socket_send(socket_, &address, &buffer, 1);
}

std::uint32_t LocalAddressTowards(const PeerAddress& to) {
  ENetSocket probe = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
  if (probe == ENET_SOCKET_NULL) return 0;
  ENetAddress address{};
  address.host = ENET_HOST_TO_NET_32(to.ip);
  address.port = to.port;
  ENetAddress local{};
  // Connecting a datagram socket sends nothing: the system just picks a route, whose local address
  // is then read back.
  const bool ok = enet_socket_connect(probe, &address) == 0 && enet_socket_get_address(probe, &local) == 0;
  enet_socket_destroy(probe);
  return ok ? ENET_NET_TO_HOST_32(local.host) : 0;
}

std::uint64_t DrawNonce() {
  std::random_device device;
  // Zero is drawn again, so callers never receive it.
  std::uint64_t n = 0;
  while (n == 0) n = (std::uint64_t{device()} << 32) ^ device();
  return n;
}

std::uint64_t NowMs() {
  using namespace std::chrono;
  // The steady clock never runs backward, but its start is arbitrary: use differences only.
  return static_cast<std::uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

PeerAddress FromEnet(const ENetAddress& a) {
  return PeerAddress{ENET_NET_TO_HOST_32(a.host), a.port};
}

}  // namespace knl::watch
