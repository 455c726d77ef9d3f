#include "net/rendezvous.h"

#include <enet/enet.h>

#include <algorithm>
#include <random>

#include "net/relay_path.h"
#include "net/room_code.h"

namespace knl::net {
namespace {

constexpr int kResendMs = 250;  // a request the relay has not answered goes again
constexpr int kStayMs = 1000;   // a waiting creator's keep-alive
constexpr int kPunchEveryMs = 100;

// The rendezvous a host's datagrams are meant for while it runs its step;
// afterwards the relay's stray answers and late punches are dropped here, unseen by ENet.
thread_local Rendezvous* g_active = nullptr;
thread_local ENetHost* g_active_host = nullptr;

int ENET_CALLBACK Intercept(ENetHost* host, ENetEvent*) {
  const bool ours = g_active && g_active_host == host;
  const PeerAddress from{ENET_NET_TO_HOST_32(host->receivedAddress.host), host->receivedAddress.port};
  if (!IsRelayDatagram(host->receivedData, host->receivedDataLength)) {
    // While the meeting runs, ENet hears only the relay and the other player's
    // addresses: a stranger's half-open hand-shakes never take the guest's seat.
    return ours && !g_active->Hears(from) ? 1 : 0;
  }
  if (ours) g_active->Received(from, host->receivedData, host->receivedDataLength);
  return 1;
}

std::uint64_t DrawNonce() {
  std::random_device device;
  std::uint64_t n = 0;
  while (n == 0) n = (std::uint64_t{device()} << 32) ^ device();
  return n;
}

// The address this machine sends to the relay from, as its own network knows it.
std::uint32_t LocalAddressTowards(const ENetAddress& relay) {
  ENetSocket probe = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
  if (probe == ENET_SOCKET_NULL) return 0;
  ENetAddress local{};
  const bool ok = enet_socket_connect(probe, &relay) == 0 && enet_socket_get_address(probe, &local) == 0;
  enet_socket_destroy(probe);
  return ok ? ENET_NET_TO_HOST_32(local.host) : 0;
}

}  // namespace

Rendezvous::Rendezvous(const RendezvousSettings& settings) : settings_(settings) {}

Rendezvous::~Rendezvous() {
  if (host_) {
    if (state_ != State::Done) SayLeave();
    enet_host_destroy(host_);
  }
}

bool Rendezvous::Start(std::string* error) {
  if (enet_initialize() != 0) {
    *error = "the network library could not start";
    return false;
  }
  ENetAddress relay{};
  if (enet_address_set_host(&relay, settings_.relay_host.c_str()) != 0) {
    *error = "the relay's host name \"" + settings_.relay_host + "\" is not known";
    return false;
  }
  relay.port = settings_.relay_port;
  relay_ = PeerAddress{ENET_NET_TO_HOST_32(relay.host), relay.port};
  ENetAddress any{};
  any.host = ENET_HOST_ANY;
  any.port = 0;
  // Two peers, as a hosting link has: the guest, and room to turn another away.
  host_ = enet_host_create(&any, 2, 2, 0, 0);
  if (!host_) {
    *error = "no UDP socket for the room";
    return false;
  }
  host_->checksum = enet_crc32;
  host_->intercept = Intercept;
  ENetAddress bound{};
  enet_socket_get_address(host_->socket, &bound);
  lan_ = PeerAddress{LocalAddressTowards(relay), bound.port};
  nonce_ = DrawNonce();
  code_ = settings_.create ? 0 : settings_.code;
  heard_relay_ms_ = Link::NowMs();
  return true;
}

void Rendezvous::SendTo(const PeerAddress& to, const RelayMessage& m) {
  const std::vector<std::uint8_t> bytes = EncodeRelay(m);
  ENetAddress address;
  address.host = ENET_HOST_TO_NET_32(to.ip);
  address.port = to.port;
  ENetBuffer buffer;
  buffer.data = const_cast<std::uint8_t*>(bytes.data());
  buffer.dataLength = bytes.size();
  enet_socket_send(host_->socket, &address, &buffer, 1);
}

void Rendezvous::SendDue(std::uint64_t now) {
  if (now < next_send_ms_) return;
  RelayMessage m;
  m.nonce = nonce_;
  m.code = code_;
  m.lan = lan_;
  switch (state_) {
    case State::Asking:
      m.kind = settings_.create ? RelayKind::Create : RelayKind::Join;
      SendTo(relay_, m);
      next_send_ms_ = now + kResendMs;
      break;
    case State::Waiting:
      m.kind = RelayKind::Stay;
      SendTo(relay_, m);
      next_send_ms_ = now + kStayMs;
      break;
    case State::Punching:
      if (now < punch_until_ms_) {
        m.kind = RelayKind::Punch;
        m.other_nonce = their_nonce_;
        for (const PeerAddress& to : candidates_) SendTo(to, m);
      }
      next_send_ms_ = now + kPunchEveryMs;
      break;
    case State::Done:
    case State::Failed:
      break;
  }
}

void Rendezvous::Step(int wait_ms) {
  if (!host_ || state_ == State::Done || state_ == State::Failed) return;
  const std::uint64_t end = Link::NowMs() + static_cast<std::uint64_t>(std::max(0, wait_ms));
  g_active = this;
  g_active_host = host_;
  for (;;) {
    const std::uint64_t now = Link::NowMs();
    if (state_ == State::Asking && now > heard_relay_ms_ + kAskMs) {
      Fail("the relay at " + settings_.relay_host + ":" + std::to_string(settings_.relay_port) +
           " does not answer");
    } else if (state_ == State::Waiting && now > heard_relay_ms_ + kAskMs) {
      Fail("the relay stopped answering");
    } else if (state_ == State::Punching && !settings_.create && now >= punch_until_ms_) {
      Finish(false, relay_);
    } else if (state_ == State::Punching && settings_.create && now >= connect_until_ms_) {
      Fail("the guest did not connect");
    }
    if (state_ == State::Done || state_ == State::Failed) break;
    SendDue(now);
    const std::uint64_t until = std::min(end, next_send_ms_);
    ENetEvent e;
    const int got = enet_host_service(host_, &e, until > now ? static_cast<enet_uint32>(until - now) : 0);
    if (got > 0) OnEnetEvent(&e);
    if (state_ == State::Done || state_ == State::Failed) break;
    if (got <= 0 && Link::NowMs() >= end) break;
  }
  g_active = nullptr;
  g_active_host = nullptr;
}

void Rendezvous::Received(const PeerAddress& from, const std::uint8_t* data, std::size_t size) {
  RelayMessage m;
  if (!DecodeRelay(data, size, &m)) return;
  if (from == relay_) {
    OnRelay(m);
  } else if (m.kind == RelayKind::Punch || m.kind == RelayKind::PunchAck) {
    OnPunch(from, m);
  }
}

void Rendezvous::OnRelay(const RelayMessage& m) {
  if (state_ == State::Done || state_ == State::Failed) return;
  if (m.code != code_ && !(settings_.create && state_ == State::Asking)) return;
  heard_relay_ms_ = Link::NowMs();
  switch (m.kind) {
    case RelayKind::Waiting:
      if (state_ == State::Asking && settings_.create) {
        code_ = m.code;
        state_ = State::Waiting;
        next_send_ms_ = Link::NowMs() + kStayMs;
      }
      break;
    case RelayKind::Peer:
      if (state_ == State::Asking || state_ == State::Waiting) OnPeer(m);
      break;
    case RelayKind::Refused:
      if (state_ == State::Asking || state_ == State::Waiting) Fail(RefusedText(m.why));
      break;
    default:
      break;
  }
}

void Rendezvous::OnPeer(const RelayMessage& m) {
  if (m.other_nonce == 0 || m.other_nonce == nonce_) return;
  their_nonce_ = m.other_nonce;
  candidates_.clear();
  // A member the relay names no address for (a page) is reached through it
  // alone, and speaks the game's own link rather than ENet: nothing to wait for.
  if (m.other_public.ip == 0 && m.other_public.port == 0) {
    page_ = true;
    Finish(false, relay_);
    return;
  }
  if (settings_.punch && m.other_public.ip != 0 && m.other_public.port != 0)
    candidates_.push_back(m.other_public);
  // Its address at home, for two players behind one router; one that is this
  // side's own address is tried all the same: a punch carries who sent it, so
  // this side never takes its own echo for the other player.
  if (settings_.punch && m.other_lan.ip != 0 && m.other_lan.port != 0 && m.other_lan != m.other_public)
    candidates_.push_back(m.other_lan);
  const std::uint64_t now = Link::NowMs();
  state_ = State::Punching;
  punch_until_ms_ = candidates_.empty() ? now : now + kPunchMs;
  connect_until_ms_ = now + kPunchMs + kConnectMs;
  next_send_ms_ = now;
}

void Rendezvous::OnPunch(const PeerAddress& from, const RelayMessage& m) {
  if (state_ != State::Punching || m.nonce != their_nonce_ || m.other_nonce != nonce_) return;
  if (std::find(candidates_.begin(), candidates_.end(), from) == candidates_.end()) {
    // A router gave the other a port the relay did not see: that path works too.
    if (candidates_.size() < 8) candidates_.push_back(from);
  }
  if (m.kind == RelayKind::Punch) {
    RelayMessage ack;
    ack.kind = RelayKind::PunchAck;
    ack.nonce = nonce_;
    ack.other_nonce = their_nonce_;
    SendTo(from, ack);
    return;
  }
  // An answer to this side's punch: the path works both ways. The guest takes it.
  if (!settings_.create) Finish(true, from);
}

bool Rendezvous::Hears(const PeerAddress& a) const {
  return a == relay_ || std::find(candidates_.begin(), candidates_.end(), a) != candidates_.end();
}

void Rendezvous::OnEnetEvent(void* raw) {
  ENetEvent& e = *static_cast<ENetEvent*>(raw);
  if (e.type == ENET_EVENT_TYPE_RECEIVE) {
    enet_packet_destroy(e.packet);
    return;
  }
  if (e.type != ENET_EVENT_TYPE_CONNECT) return;
  const PeerAddress from{ENET_NET_TO_HOST_32(e.peer->address.host), e.peer->address.port};
  // Through the relay the guest may come before the creator has heard of it:
  // the relay forwards only its room's guest.
  const bool expected = state_ == State::Punching ? Hears(from) : state_ == State::Waiting && from == relay_;
  if (!settings_.create || !expected) {
    enet_peer_reset(e.peer);  // nobody else may take the guest's place
    return;
  }
  Finish(from != relay_, from);
  handover_->peer = e.peer;
  handover_->connect_data = e.data;
}

void Rendezvous::Finish(bool direct, const PeerAddress& path) {
  state_ = State::Done;
  direct_ = direct;
  path_ = path;
  // A direct path needs the room no longer; a relayed one keeps it open by its traffic.
  if (direct) SayLeave();
  handover_ = std::make_shared<LinkHandover>();
  handover_->host = host_;
  handover_->hosting = settings_.create;
  handover_->ip = path.ip;
  handover_->port = path.port;
  host_ = nullptr;
}

std::unique_ptr<Transport> Rendezvous::TakeTransport(const LinkConditions& conditions) {
  if (!handover_) return nullptr;
  if (page_) {
    auto transport = std::make_unique<RelayPathTransport>(*handover_, relay_, nonce_, conditions);
    handover_.reset();
    return transport;
  }
  return std::make_unique<Link>(conditions, std::move(handover_));
}

void Rendezvous::SayLeave() {
  if (code_ == 0 || !host_) return;
  RelayMessage m;
  m.kind = RelayKind::Leave;
  m.code = code_;
  m.nonce = nonce_;
  for (int i = 0; i < 2; ++i) SendTo(relay_, m);
}

void Rendezvous::Fail(const std::string& why) {
  state_ = State::Failed;
  failure_ = why;
  SayLeave();
}

}  // namespace knl::net
