#include "relay/server.h"

#include <enet/enet.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#if defined(__linux__)
#include <netinet/in.h>
#include <sys/socket.h>
#endif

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

// Datagrams in batches on ENet's socket: on Linux one system call receives up
// to kBatch of them and one sends what they caused (recvmmsg, sendmmsg), which
// more than halves the relay's cost per datagram; elsewhere ENet's own calls,
// one datagram each.
constexpr int kBatch = 64;
constexpr std::size_t kDatagramMax = 2048;

class BatchSocket final : public Sender {
 public:
  explicit BatchSocket(ENetSocket socket) : socket_(socket) {}

  // Receives what is waiting, up to kBatch datagrams; 0 when none.
  int Receive() {
#if defined(__linux__)
    for (int i = 0; i < kBatch; ++i) {
      in_iov_[i] = iovec{in_[i], kDatagramMax};
      in_msg_[i] = mmsghdr{};
      in_msg_[i].msg_hdr.msg_name = &in_from_[i];
      in_msg_[i].msg_hdr.msg_namelen = sizeof in_from_[i];
      in_msg_[i].msg_hdr.msg_iov = &in_iov_[i];
      in_msg_[i].msg_hdr.msg_iovlen = 1;
    }
    const int got = recvmmsg(socket_, in_msg_, kBatch, MSG_DONTWAIT, nullptr);
    return got > 0 ? got : 0;
#else
    ENetAddress from;
    ENetBuffer buffer{in_[0], kDatagramMax};
    const int got = enet_socket_receive(socket_, &from, &buffer, 1);
    if (got <= 0) return 0;
    from_[0] = PeerAddress{ENET_NET_TO_HOST_32(from.host), from.port};
    size_[0] = static_cast<std::size_t>(got);
    return 1;
#endif
  }
  PeerAddress From(int i) const {
#if defined(__linux__)
    if (in_from_[i].sin_family != AF_INET) return PeerAddress{};
    return PeerAddress{ntohl(in_from_[i].sin_addr.s_addr), ntohs(in_from_[i].sin_port)};
#else
    return from_[i];
#endif
  }
  const std::uint8_t* Data(int i) const {
    return in_[i];
  }
  std::size_t Size(int i) const {
#if defined(__linux__)
    return in_msg_[i].msg_len;
#else
    return size_[i];
#endif
  }

  void Send(const PeerAddress& to, const std::uint8_t* data, std::size_t size) override {
    if (size > kDatagramMax) return;
#if defined(__linux__)
    if (queued_ == kBatch * 2) Flush();
    sockaddr_in& a = out_to_[queued_];
    a = sockaddr_in{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(to.ip);
    a.sin_port = htons(to.port);
    std::memcpy(out_[queued_], data, size);
    out_iov_[queued_] = iovec{out_[queued_], size};
    out_msg_[queued_] = mmsghdr{};
    out_msg_[queued_].msg_hdr.msg_name = &a;
    out_msg_[queued_].msg_hdr.msg_namelen = sizeof a;
    out_msg_[queued_].msg_hdr.msg_iov = &out_iov_[queued_];
    out_msg_[queued_].msg_hdr.msg_iovlen = 1;
    ++queued_;
#else
    ENetAddress address;
    address.host = ENET_HOST_TO_NET_32(to.ip);
    address.port = to.port;
    ENetBuffer buffer{const_cast<std::uint8_t*>(data), size};
    enet_socket_send(socket_, &address, &buffer, 1);
#endif
  }
  // Sends what is queued; a full send buffer drops the rest, as the network may.
  void Flush() {
#if defined(__linux__)
    for (int at = 0; at < queued_;) {
      const int sent = sendmmsg(socket_, out_msg_ + at, static_cast<unsigned>(queued_ - at), MSG_DONTWAIT);
      if (sent <= 0) break;
      at += sent;
    }
    queued_ = 0;
#endif
  }

 private:
  ENetSocket socket_;
  std::uint8_t in_[kBatch][kDatagramMax];
#if defined(__linux__)
  mmsghdr in_msg_[kBatch];
  iovec in_iov_[kBatch];
  sockaddr_in in_from_[kBatch];
  int queued_ = 0;
  std::uint8_t out_[kBatch * 2][kDatagramMax];
  mmsghdr out_msg_[kBatch * 2];
  iovec out_iov_[kBatch * 2];
  sockaddr_in out_to_[kBatch * 2];
#else
  PeerAddress from_[1];
  std::size_t size_[1];
#endif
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
  auto batch = std::make_unique<BatchSocket>(socket);  // 400 KB of buffers: not on the stack
  say("listening on UDP port " + std::to_string(address.port) + ", up to " +
      std::to_string(options.max_rooms) + " rooms");

  std::uint64_t next_expiry = NowMs() + kExpiryEveryMs;
  while (!*stop) {
    enet_uint32 condition = ENET_SOCKET_WAIT_RECEIVE | ENET_SOCKET_WAIT_INTERRUPT;
    if (enet_socket_wait(socket, &condition, kWaitMs) != 0) break;
    if (condition & ENET_SOCKET_WAIT_RECEIVE) {
      // Everything waiting now, in batches, then back to the clock.
      for (int round = 0; round < 64; ++round) {
        const int got = batch->Receive();
        if (got == 0) break;
        const std::uint64_t now = NowMs();
        for (int i = 0; i < got; ++i)
          relay.Receive(now, batch->From(i), batch->Data(i), batch->Size(i), *batch);
        batch->Flush();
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
