#include "relay/server.h"

#include <enet/enet.h>

#include <chrono>
#include <random>
#include <string>

#include "relay/relay.h"

namespace knl::relay {
namespace {

constexpr int kWaitMs = 250;
constexpr std::uint64_t kExpiryEveryMs = 1000;

std::uint64_t NowMs() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

class SocketSender final : public Sender {
 public:
  explicit SocketSender(ENetSocket socket) : socket_(socket) {}
  void Send(const PeerAddress& to, const std::uint8_t* data, std::size_t size) override {
    ENetAddress address;
    address.host = ENET_HOST_TO_NET_32(to.ip);
    address.port = to.port;
    ENetBuffer buffer;
    buffer.data = const_cast<std::uint8_t*>(data);
    buffer.dataLength = size;
    enet_socket_send(socket_, &address, &buffer, 1);  // a full send buffer drops it, as the network may
  }

 private:
  ENetSocket socket_;
};

}  // namespace

int Serve(const ServerOptions& options, volatile std::sig_atomic_t* stop, std::ostream& log,
          std::atomic<std::uint16_t>* bound) {
  const auto say = [&log](const std::string& line) { log << "karstenelumdra-relay: " << line << std::endl; };
  if (enet_initialize() != 0) {
    say("the network library could not start");
    return 2;
  }
  ENetAddress address{};
  address.host = ENET_HOST_ANY;
  address.port = options.port;
  if (!options.bind.empty() && enet_address_set_host_ip(&address, options.bind.c_str()) != 0) {
    say("\"" + options.bind + "\" is not an IPv4 address");
    return 2;
  }
  ENetSocket socket = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
  if (socket == ENET_SOCKET_NULL || enet_socket_bind(socket, &address) != 0) {
    say("UDP port " + std::to_string(options.port) + " cannot be opened (in use?)");
    if (socket != ENET_SOCKET_NULL) enet_socket_destroy(socket);
    return 2;
  }
  enet_socket_set_option(socket, ENET_SOCKOPT_NONBLOCK, 1);
  enet_socket_set_option(socket, ENET_SOCKOPT_RCVBUF, 4 << 20);
  enet_socket_set_option(socket, ENET_SOCKOPT_SNDBUF, 4 << 20);
  enet_socket_get_address(socket, &address);
  if (bound) *bound = address.port;

  std::random_device device;
  const auto random = [&device]() { return (std::uint64_t{device()} << 32) ^ device(); };
  RelayConfig config;
  config.max_rooms = options.max_rooms;
  Relay relay(config, random, options.quiet ? std::function<void(const std::string&)>() : say);
  SocketSender sender(socket);
  say("listening on UDP port " + std::to_string(address.port) + ", up to " +
      std::to_string(options.max_rooms) + " rooms");

  std::uint8_t data[2048];
  std::uint64_t next_expiry = NowMs() + kExpiryEveryMs;
  while (!*stop) {
    enet_uint32 condition = ENET_SOCKET_WAIT_RECEIVE | ENET_SOCKET_WAIT_INTERRUPT;
    if (enet_socket_wait(socket, &condition, kWaitMs) != 0) break;
    if (condition & ENET_SOCKET_WAIT_RECEIVE) {
      // Everything waiting now, then back to the clock.
      for (int n = 0; n < 4096; ++n) {
        ENetAddress from;
        ENetBuffer buffer;
        buffer.data = data;
        buffer.dataLength = sizeof data;
        const int got = enet_socket_receive(socket, &from, &buffer, 1);
        if (got <= 0) break;
        relay.Receive(NowMs(), PeerAddress{ENET_NET_TO_HOST_32(from.host), from.port}, data,
                      static_cast<std::size_t>(got), sender);
      }
    }
    if (NowMs() >= next_expiry) {
      relay.Expire(NowMs());
      next_expiry = NowMs() + kExpiryEveryMs;
    }
  }
  enet_socket_destroy(socket);
  say("stopped: " + std::to_string(relay.Rooms()) + " rooms dropped, " + std::to_string(relay.Forwarded()) +
      " datagrams forwarded");
  enet_deinitialize();
  return 0;
}

}  // namespace knl::relay
