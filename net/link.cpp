#include "net/link.h"

#include <arpa/inet.h>
#include <enet/enet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "net/packet.h"

namespace knl::net {
namespace {

constexpr enet_uint8 kReliableChannel = 0;
constexpr enet_uint8 kInputChannel = 1;
// The hand-shake carries the protocol, so a wrong version is refused before
// any message is read.
constexpr enet_uint32 kConnectData = 0x4B4E4C00u | kProtocolVersion;

// ENet wants one initialisation per process, however many links there are.
bool InitialiseEnet() {
  static const bool ok = enet_initialize() == 0;
  return ok;
}

// Our own silence rules (1 s waiting, 5 s lost) decide; ENet's own time-out
// comes later and only backs them up.
void TunePeer(ENetPeer* peer) {
  enet_peer_timeout(peer, 32, 8000, 12000);
  enet_peer_ping_interval(peer, 250);
}

// ENet drops unreliable packets when acknowledgements come back later than
// before, taking it for congestion; a peer merely starved of the processor
// answers late, and with every input (our only keep-alive) dropped this side
// seems silent. Inputs are a few bytes a tick: they always go. Set once
// connected only: the hand-shake fails if these settings change during it.
void NeverThrottle(ENetPeer* peer) {
  enet_peer_throttle_configure(peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, 0, 0);
  peer->packetThrottle = ENET_PEER_PACKET_THROTTLE_SCALE;
}

// Marks each busy peer slot with the order it was first seen in, so the
// oldest half-open one can be told. Each peer's data points at its stamp.
void StampPeers(ENetHost* host) {
  static std::uint64_t counter = 0;
  for (std::size_t i = 0; i < host->peerCount; ++i) {
    ENetPeer& peer = host->peers[i];
    auto* stamp = static_cast<std::uint64_t*>(peer.data);
    if (stamp == nullptr) continue;  // never so while the link owns the host
    if (peer.state == ENET_PEER_STATE_DISCONNECTED) {
      *stamp = 0;
    } else if (*stamp == 0) {
      *stamp = ++counter;
    }
  }
}

std::uint64_t StampOf(const ENetPeer& peer) {
  return peer.data ? *static_cast<const std::uint64_t*>(peer.data) : 0;
}

bool IsConnectRequest(const ENetHost* host) {
  const enet_uint8* data = host->receivedData;
  const std::size_t size = host->receivedDataLength;
  if (size < 2) return false;
  const enet_uint16 flags = static_cast<enet_uint16>(data[0] << 8 | data[1]);
  const enet_uint16 peer_id = flags & ~(ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK);
  std::size_t header = (flags & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) ? 4 : 2;
  if (host->checksum != nullptr) header += 4;
  return peer_id == ENET_PROTOCOL_MAXIMUM_PEER_ID && size > header &&
         (data[header] & ENET_PROTOCOL_COMMAND_MASK) == ENET_PROTOCOL_COMMAND_CONNECT;
}

// Sees every datagram before ENet does. A connection request that finds every
// slot taken frees the oldest one that is not connected: hand-shakes that
// never complete (a stranger's two datagrams) must not keep the real guest
// out until ENet gives up on them half a minute later.
int ENET_CALLBACK MakeRoomForConnects(ENetHost* host, ENetEvent*) {
  StampPeers(host);
  if (!IsConnectRequest(host)) return 0;
  ENetPeer* oldest = nullptr;
  for (std::size_t i = 0; i < host->peerCount; ++i) {
    ENetPeer& peer = host->peers[i];
    if (peer.state == ENET_PEER_STATE_DISCONNECTED) return 0;
    if (peer.state != ENET_PEER_STATE_CONNECTED && (!oldest || StampOf(peer) < StampOf(*oldest)))
      oldest = &peer;
  }
  if (oldest) enet_peer_reset(oldest);
  return 0;
}

// Why a host cannot listen on `address`: asks the system with a plain socket,
// since ENet keeps the reason to itself.
std::string ListenError(const ENetAddress& address, const std::string& bind_address) {
  const std::string port = std::to_string(address.port);
  const int probe = socket(AF_INET, SOCK_DGRAM, 0);
  if (probe < 0) return "no UDP socket can be opened";
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_port = htons(address.port);
  in.sin_addr.s_addr = address.host;  // ENet keeps it in network order
  const int failed = bind(probe, reinterpret_cast<const sockaddr*>(&in), sizeof in);
  const int why = errno;
  close(probe);
  if (failed == 0) return "UDP port " + port + " cannot be opened";
  switch (why) {
    case EADDRNOTAVAIL:
      return "the address " + bind_address + " is not on this machine";
    case EADDRINUSE:
      return "UDP port " + port + " is in use";
    case EACCES:
      return "UDP port " + port + " needs privileges this program does not have";
    default:
      return "UDP port " + port + " cannot be opened (" + std::strerror(why) + ")";
  }
}

}  // namespace

Link::Link(const LinkConditions& conditions) : emulator_(conditions) {}

Link::Link(const LinkConditions& conditions, std::shared_ptr<LinkHandover> handover)
    : emulator_(conditions), handover_(std::move(handover)) {}

Link::~Link() {
  if (adopted_peer_) enet_peer_reset(adopted_peer_);
  if (peer_) enet_peer_reset(peer_);
  if (host_) enet_host_destroy(host_);
}

std::uint64_t Link::NowMs() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool Link::Listen(const std::string& bind_address, std::uint16_t port, std::string* error) {
  if (handover_) return Adopt(true, error);
  if (!InitialiseEnet()) {
    *error = "the network library could not start";
    return false;
  }
  ENetAddress address{};
  address.host = ENET_HOST_ANY;
  address.port = port;
  if (!bind_address.empty() && enet_address_set_host_ip(&address, bind_address.c_str()) != 0) {
    *error = "\"" + bind_address + "\" is not an IP address";
    return false;
  }
  host_ = enet_host_create(&address, kHostPeers, 2, 0, 0);
  if (!host_) {
    *error = ListenError(address, bind_address);
    return false;
  }
  host_->checksum = enet_crc32;
  for (std::size_t i = 0; i < kHostPeers; ++i) host_->peers[i].data = &peer_stamps_[i];
  host_->intercept = MakeRoomForConnects;
  hosting_ = true;
  return true;
}

std::uint16_t Link::Port() const {
  return host_ ? host_->address.port : 0;
}

int Link::Descriptor() const {
  return host_ ? static_cast<int>(host_->socket) : -1;
}

bool Link::Connect(const std::string& host, std::uint16_t port, std::string* error) {
  if (handover_) return Adopt(false, error);
  if (!InitialiseEnet()) {
    *error = "the network library could not start";
    return false;
  }
  ENetAddress address{};
  if (enet_address_set_host(&address, host.c_str()) != 0) {
    *error = "the host name \"" + host + "\" is not known";
    return false;
  }
  address.port = port;
  host_ = enet_host_create(nullptr, 1, 2, 0, 0);
  if (!host_) {
    *error = "no UDP socket for the connection";
    return false;
  }
  host_->checksum = enet_crc32;
  peer_ = enet_host_connect(host_, &address, 2, kConnectData);
  if (!peer_) {
    *error = "the connection to " + host + " cannot be started";
    return false;
  }
  TunePeer(peer_);
  return true;
}

LinkHandover::~LinkHandover() {
  if (peer) enet_peer_reset(peer);
  if (host) enet_host_destroy(host);
}

bool Link::Adopt(bool hosting, std::string* error) {
  const std::shared_ptr<LinkHandover> handover = std::move(handover_);
  if (handover->hosting != hosting) {
    *error = hosting ? "the room was joined, not created, on this side"
                     : "the room was created, not joined, on this side";
    return false;
  }
  host_ = handover->host;
  hosting_ = handover->hosting;
  handover->host = nullptr;
  if (hosting_) {
    adopted_peer_ = handover->peer;
    adopted_data_ = handover->connect_data;
    handover->peer = nullptr;
    return true;
  }
  ENetAddress address{};
  address.host = ENET_HOST_TO_NET_32(handover->ip);
  address.port = handover->port;
  peer_ = enet_host_connect(host_, &address, 2, kConnectData);
  if (!peer_) {
    *error = "the connection to the other player cannot be started";
    return false;
  }
  TunePeer(peer_);
  return true;
}

void Link::SendNow(const std::vector<std::uint8_t>& bytes, bool reliable) {
  if (!Connected()) return;
  ENetPacket* packet = enet_packet_create(
      bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNSEQUENCED);
  if (enet_peer_send(peer_, reliable ? kReliableChannel : kInputChannel, packet) != 0)
    enet_packet_destroy(packet);
}

void Link::Send(const std::vector<std::uint8_t>& bytes, bool reliable) {
  if (!emulator_.Active()) {
    SendNow(bytes, reliable);
    return;
  }
  emulator_.Send(NowMs(), reliable, bytes);
  SendDue();
}

void Link::SendDue() {
  if (!emulator_.Active()) return;
  for (const LinkEmulator::Held& held : emulator_.Due(NowMs())) SendNow(held.bytes, held.reliable);
  if (host_) enet_host_flush(host_);
}

bool Link::Translate(void* raw, LinkEvent* event) {
  ENetEvent& e = *static_cast<ENetEvent*>(raw);
  switch (e.type) {
    case ENET_EVENT_TYPE_CONNECT:
      if (hosting_ && (peer_ != nullptr || e.data != kConnectData)) {
        // A second guest, or one that speaks another protocol, is turned away.
        const CloseReason why = e.data != kConnectData ? CloseReason::Version : CloseReason::Full;
        enet_peer_disconnect(e.peer, static_cast<enet_uint32>(why));
        return false;
      }
      peer_ = e.peer;
      TunePeer(peer_);
      NeverThrottle(peer_);
      connected_ = true;
      event->kind = LinkEvent::Kind::Connected;
      return true;
    case ENET_EVENT_TYPE_RECEIVE: {
      const bool ours = e.peer == peer_ && connected_;
      if (ours) {
        event->kind = LinkEvent::Kind::Message;
        event->bytes.assign(e.packet->data, e.packet->data + e.packet->dataLength);
      }
      enet_packet_destroy(e.packet);
      return ours;
    }
    case ENET_EVENT_TYPE_DISCONNECT:
      if (e.peer != peer_) return false;  // a turned-away guest has gone
      peer_ = nullptr;
      connected_ = false;
      event->kind = LinkEvent::Kind::Closed;
      event->reason = e.data <= static_cast<enet_uint32>(CloseReason::Protocol)
                          ? static_cast<CloseReason>(e.data)
                          : CloseReason::None;
      return true;
    case ENET_EVENT_TYPE_NONE:
      break;
  }
  return false;
}

bool Link::Poll(int timeout_ms, LinkEvent* event) {
  *event = LinkEvent{};
  if (!host_) return false;
  if (adopted_peer_) {
    ENetEvent e{};
    e.type = ENET_EVENT_TYPE_CONNECT;
    e.peer = adopted_peer_;
    e.data = adopted_data_;
    adopted_peer_ = nullptr;
    if (Translate(&e, event)) return true;
  }
  const std::uint64_t end = NowMs() + static_cast<std::uint64_t>(std::max(0, timeout_ms));
  for (;;) {
    SendDue();
    const std::uint64_t now = NowMs();
    const std::uint64_t until = std::min(end, emulator_.NextDue());
    const enet_uint32 wait = until > now ? static_cast<enet_uint32>(until - now) : 0;
    ENetEvent e;
    const int got = enet_host_service(host_, &e, wait);
    if (got < 0) return false;
    if (got > 0 && Translate(&e, event)) return true;
    if (got == 0 && NowMs() >= end) return false;
  }
}

void Link::Close(CloseReason reason, int linger_ms) {
  if (!host_ || !peer_) return;
  const std::uint64_t end = NowMs() + static_cast<std::uint64_t>(std::max(0, linger_ms));
  // Held messages leave first, then the goodbye.
  while (emulator_.NextDue() != UINT64_MAX && NowMs() < end) {
    ENetEvent e;
    SendDue();
    if (enet_host_service(host_, &e, 5) > 0 && e.type == ENET_EVENT_TYPE_RECEIVE)
      enet_packet_destroy(e.packet);
  }
  if (connected_) {
    enet_peer_disconnect_later(peer_, static_cast<enet_uint32>(reason));
    while (NowMs() < end) {
      ENetEvent e;
      if (enet_host_service(host_, &e, 10) <= 0) continue;
      if (e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
      if (e.type == ENET_EVENT_TYPE_DISCONNECT && e.peer == peer_) break;
    }
  }
  if (peer_) enet_peer_reset(peer_);
  peer_ = nullptr;
  connected_ = false;
}

}  // namespace knl::net
