#include "net/relay_path.h"

#include <enet/enet.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace knl::net {
namespace {

// A datagram of the link at most, with room to spare: larger ones are not the link's.
constexpr std::size_t kMaxDatagram = 2048;
// Strangers' datagrams read past in one call before it gives up.
constexpr int kMaxStrays = 16;

}  // namespace

RelaySocket::RelaySocket(LinkHandover& handover, const PeerAddress& relay)
    : host_(handover.host), relay_(relay) {
  handover.host = nullptr;
  // Nothing of ENet's runs on this host any more: only its socket is used.
  if (host_) host_->intercept = nullptr;
}

RelaySocket::~RelaySocket() {
  if (host_) enet_host_destroy(host_);
}

void RelaySocket::SendDatagram(const std::uint8_t* data, std::size_t size) {
  if (!host_) return;
  ENetAddress to{};
  to.host = ENET_HOST_TO_NET_32(relay_.ip);
  to.port = relay_.port;
  ENetBuffer buffer;
  buffer.data = const_cast<std::uint8_t*>(data);
  buffer.dataLength = size;
  enet_socket_send(host_->socket, &to, &buffer, 1);
}

bool RelaySocket::Receive(int wait_ms, std::vector<std::uint8_t>* datagram) {
  if (!host_) return false;
  for (int i = 0; i < kMaxStrays; ++i) {
    enet_uint32 condition = ENET_SOCKET_WAIT_RECEIVE;
    const enet_uint32 wait = i == 0 ? static_cast<enet_uint32>(std::max(0, wait_ms)) : 0;
    if (enet_socket_wait(host_->socket, &condition, wait) != 0 || !(condition & ENET_SOCKET_WAIT_RECEIVE))
      return false;
    std::uint8_t data[kMaxDatagram];
    ENetBuffer buffer{data, sizeof data};
    ENetAddress from{};
    const int got = enet_socket_receive(host_->socket, &from, &buffer, 1);
    if (got <= 0) return false;
    if (PeerAddress{ENET_NET_TO_HOST_32(from.host), from.port} != relay_) continue;
    datagram->assign(data, data + got);
    return true;
  }
  return false;
}

int RelaySocket::Descriptor() const {
  return host_ ? static_cast<int>(host_->socket) : -1;
}

std::uint16_t RelaySocket::Port() const {
  return host_ ? host_->address.port : 0;
}

RelayPathTransport::RelayPathTransport(LinkHandover& handover, const PeerAddress& relay, std::uint64_t id,
                                       const LinkConditions& conditions, std::uint64_t hello_wait_ms)
    : socket_(handover, relay),
      link_(socket_, id, socket_, clock_),
      emulator_(conditions),
      hello_wait_ms_(hello_wait_ms) {}

bool RelayPathTransport::Listen(const std::string& bind_address, std::uint16_t port, std::string* error) {
  if (!link_.Listen(bind_address, port, error)) return false;
  hello_until_ms_ = clock_.NowMs() + hello_wait_ms_;
  return true;
}

void RelayPathTransport::SendDue() {
  if (!emulator_.Active()) return;
  for (const LinkEmulator::Held& held : emulator_.Due(clock_.NowMs())) link_.Send(held.bytes, held.reliable);
}

bool RelayPathTransport::Poll(int timeout_ms, LinkEvent* event) {
  const std::uint64_t end = clock_.NowMs() + static_cast<std::uint64_t>(std::max(0, timeout_ms));
  for (;;) {
    SendDue();
    const std::uint64_t now = clock_.NowMs();
    if (hello_until_ms_ != 0 && (link_.Connected() || now >= hello_until_ms_)) {
      const bool late = !link_.Connected();
      hello_until_ms_ = 0;
      if (late) {
        link_.Close(CloseReason::None, 0);
        *event = LinkEvent{};
        event->kind = LinkEvent::Kind::Closed;
        return true;
      }
    }
    const std::uint64_t until = std::min({end, emulator_.NextDue(), hello_until_ms_ ? hello_until_ms_ : end});
    if (link_.Poll(until > now ? static_cast<int>(until - now) : 0, event)) return true;
    if (clock_.NowMs() >= end) return false;
  }
}

void RelayPathTransport::Send(const std::vector<std::uint8_t>& bytes, bool reliable) {
  if (!emulator_.Active()) {
    link_.Send(bytes, reliable);
    return;
  }
  emulator_.Send(clock_.NowMs(), reliable, bytes);
  SendDue();
}

void RelayPathTransport::Close(CloseReason reason, int linger_ms) {
  const std::uint64_t end = clock_.NowMs() + static_cast<std::uint64_t>(std::max(0, linger_ms));
  // Held messages leave first, then the goodbye.
  while (emulator_.NextDue() != UINT64_MAX && clock_.NowMs() < end) {
    const std::uint64_t wait = std::min(emulator_.NextDue(), end) - std::min(clock_.NowMs(), end);
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min<std::uint64_t>(wait, 5)));
    SendDue();
  }
  const std::uint64_t now = clock_.NowMs();
  link_.Close(reason, now < end ? static_cast<int>(end - now) : 0);
}

}  // namespace knl::net
