#include "watch/feed.h"

#include <enet/enet.h>

#include "replay/replay_file.h"
#include "watch/relay_socket.h"
#include "watch/room_meeting.h"

namespace knl::watch {
namespace {

constexpr enet_uint32 kConnectData = 0x4B4E4C57u;  // "KNLW"
// A spectator this far behind has stopped reading: it is let go.
constexpr std::size_t kMaxQueued = 4096;

bool Initialised() {
  static const bool ok = enet_initialize() == 0;
  return ok;
}

void Put(std::vector<std::uint8_t>* out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out->push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A spectator in a bout has seen its start or caught up with it; one that came
// later, between bouts, waits for the next.
bool InBout(const ENetPeer* peer) {
  return peer->data != nullptr;
}

// The feed whose host is being serviced on this thread: the relay's datagrams
// go to it, and never to ENet, which would drop them as a stranger's anyway.
thread_local Feed* g_servicing = nullptr;
thread_local ENetHost* g_servicing_host = nullptr;

int ENET_CALLBACK Intercept(ENetHost* host, ENetEvent*) {
  if (!net::IsRelayDatagram(host->receivedData, host->receivedDataLength)) return 0;
  if (g_servicing && g_servicing_host == host)
    g_servicing->Heard(host, FromEnet(host->receivedAddress), host->receivedData, host->receivedDataLength);
  return 1;
}

// A carrier whose spectator has not connected within this is closed.
constexpr std::uint64_t kCarrierWaitMs = 15000;

ENetHost* OpenCarrierHost() {
  ENetAddress any{};
  any.host = ENET_HOST_ANY;
  any.port = 0;
  ENetHost* host = enet_host_create(&any, 1, 1, 0, 0);
  if (!host) return nullptr;
  host->checksum = enet_crc32;
  host->intercept = Intercept;
  return host;
}

}  // namespace

// A socket of the feed's own for one spectator the relay carries.
struct Feed::Carrier {
  ENetHost* host = nullptr;
  std::uint64_t spectator = 0;
  std::unique_ptr<FeedCarrier> meeting;
  std::uint64_t opened_ms = 0;
  bool connected = false;
};

std::vector<std::uint8_t> StartMessage(const replay::Replay& start) {
  std::vector<std::uint8_t> m = {'S'};
  const std::vector<std::uint8_t> bytes = replay::Encode(start);
  m.insert(m.end(), bytes.begin(), bytes.end());
  return m;
}

std::vector<std::uint8_t> TickMessage(std::uint32_t tick, const std::vector<replay::Event>& keys) {
  std::vector<std::uint8_t> m = {'T'};
  Put(&m, tick, 4);
  m.push_back(static_cast<std::uint8_t>(keys.size()));
  for (const replay::Event& e : keys) {
    m.push_back(e.down ? 1 : 0);
    m.push_back(e.code);
  }
  return m;
}

std::vector<std::uint8_t> CatchUpMessage(std::uint32_t ticks, const std::vector<replay::Event>& keys) {
  std::vector<std::uint8_t> m = {'C'};
  Put(&m, ticks, 4);
  Put(&m, keys.size(), 4);
  for (const replay::Event& e : keys) {
    Put(&m, e.tick, 4);
    m.push_back(e.down ? 1 : 0);
    m.push_back(e.code);
  }
  return m;
}

std::vector<std::uint8_t> EndMessage(std::uint32_t ticks, std::uint64_t final_sum) {
  std::vector<std::uint8_t> m = {'E'};
  Put(&m, ticks, 4);
  Put(&m, final_sum, 8);
  return m;
}

Feed::Feed() = default;

Feed::~Feed() {
  if (!host_) return;
  // The goodbyes first: a carried spectator's goes through the room, which the port's leaving ends.
  for (ENetHost* host : Hosts()) {
    for (std::size_t i = 0; i < host->peerCount; ++i) {
      if (host->peers[i].state == ENET_PEER_STATE_CONNECTED) enet_peer_disconnect_now(&host->peers[i], 0);
    }
  }
  if (room_) {
    SocketOutbox out(host_->socket);
    room_->Leave(out);
  }
  for (Carrier& c : carriers_) enet_host_destroy(c.host);
  enet_host_destroy(host_);
}

std::vector<ENetHost*> Feed::Hosts() const {
  std::vector<ENetHost*> hosts;
  if (host_) hosts.push_back(host_);
  for (const Carrier& c : carriers_) hosts.push_back(c.host);
  return hosts;
}

bool Feed::Open(const std::string& address, std::uint16_t port, std::string* error) {
  if (!Initialised()) {
    *error = "the network library cannot start";
    return false;
  }
  ENetAddress bind{};
  bind.host = ENET_HOST_ANY;
  bind.port = port;
  if (!address.empty() && enet_address_set_host_ip(&bind, address.c_str()) != 0) {
    *error = "spectators: \"" + address + "\" is no address of this machine";
    return false;
  }
  host_ = enet_host_create(&bind, kMaxSpectators, 1, 0, 0);
  if (!host_) {
    *error = "spectators: UDP port " + std::to_string(port) + " cannot be opened";
    return false;
  }
  host_->checksum = enet_crc32;
  host_->intercept = Intercept;
  port_ = host_->address.port;
  return true;
}

void Feed::ShowInRoom(const net::PeerAddress& relay, std::uint64_t code, std::uint64_t creator_nonce) {
  if (!host_) return;
  const PeerAddress lan{LocalAddressTowards(relay), port_};
  room_ = std::make_unique<FeedRoom>(relay, code, creator_nonce, lan, DrawNonce());
}

bool Feed::InRoom() const {
  return room_ && room_->Registered();
}

std::string Feed::RoomFailure() const {
  return room_ ? room_->Failure() : std::string();
}

void Feed::Heard(ENetHost* host, const net::PeerAddress& from, const std::uint8_t* data, std::size_t size) {
  if (!room_) return;
  if (host == host_) {
    SocketOutbox out(host_->socket);
    room_->Received(NowMs(), from, data, size, out);
    return;
  }
  for (Carrier& c : carriers_) {
    if (c.host == host) c.meeting->Received(from, data, size);
  }
}

int Feed::Watching() const {
  int n = 0;
  for (ENetHost* host : Hosts()) {
    for (std::size_t i = 0; i < host->peerCount; ++i) n += host->peers[i].state == ENET_PEER_STATE_CONNECTED;
  }
  return n;
}

void Feed::Send(const std::vector<std::uint8_t>& message, bool to_all) {
  for (ENetHost* host : Hosts()) {
    for (std::size_t i = 0; i < host->peerCount; ++i) {
      ENetPeer* peer = &host->peers[i];
      if (peer->state != ENET_PEER_STATE_CONNECTED) continue;
      if (to_all) peer->data = peer;  // from this start on, it watches
      if (!InBout(peer)) continue;
      if (enet_list_size(&peer->outgoingCommands) > kMaxQueued) {
        enet_peer_disconnect_now(peer, 0);
        continue;
      }
      ENetPacket* packet = enet_packet_create(message.data(), message.size(), ENET_PACKET_FLAG_RELIABLE);
      if (enet_peer_send(peer, 0, packet) != 0) enet_packet_destroy(packet);
    }
    enet_host_flush(host);
  }
}

void Feed::Started(const replay::Replay& start) {
  start_ = StartMessage(start);
  so_far_.clear();
  ticks_ = 0;
  Send(start_, true);
}

void Feed::Ticked(std::uint32_t tick, const std::vector<replay::Event>& keys) {
  if (!start_.empty()) {
    ticks_ = tick;
    for (const replay::Event& e : keys) so_far_.push_back(replay::Event{tick, e.down, e.code});
    if (so_far_.size() > kMaxCatchUpEvents) {
      start_.clear();
      so_far_ = {};
    }
  }
  Send(TickMessage(tick, keys), false);
}

void Feed::Ended(std::uint32_t ticks, std::uint64_t final_sum) {
  start_.clear();
  so_far_ = {};
  Send(EndMessage(ticks, final_sum), false);
}

void Feed::CatchUp(ENetPeer* peer) {
  if (start_.empty()) return;  // between bouts (or past the bound): it waits for the next start
  for (const std::vector<std::uint8_t>& m : {start_, CatchUpMessage(ticks_, so_far_)}) {
    ENetPacket* packet = enet_packet_create(m.data(), m.size(), ENET_PACKET_FLAG_RELIABLE);
    if (enet_peer_send(peer, 0, packet) != 0) {
      enet_packet_destroy(packet);
      return;
    }
  }
  peer->data = peer;  // from here on it watches, as one that saw the start
}

void Feed::Service() {
  if (!host_) return;
  const std::uint64_t now = NowMs();
  if (room_) {
    SocketOutbox out(host_->socket);
    room_->Due(now, out);
    OpenCarriers(now);
  }
  ServiceHost(host_, nullptr);
  for (Carrier& c : carriers_) {
    SocketOutbox out(c.host->socket);
    c.meeting->Due(now, out);
    ServiceHost(c.host, &c);
  }
  // A carrier that was never taken, whose spectator never came, or has gone, closes.
  for (auto c = carriers_.begin(); c != carriers_.end();) {
    const bool in_use = c->host->peers[0].state != ENET_PEER_STATE_DISCONNECTED;
    const bool waiting = !c->connected && !c->meeting->Failed() && now < c->opened_ms + kCarrierWaitMs;
    if (in_use || waiting) {
      ++c;
      continue;
    }
    enet_host_destroy(c->host);
    c = carriers_.erase(c);
  }
}

void Feed::OpenCarriers(std::uint64_t now) {
  for (const std::uint64_t spectator : room_->TakeCarried()) {
    bool known = false;
    for (const Carrier& c : carriers_) known = known || c.spectator == spectator;
    // The carried count towards the feed's bound with those on its own port.
    std::size_t watching = carriers_.size();
    for (std::size_t i = 0; i < host_->peerCount; ++i)
      watching += host_->peers[i].state != ENET_PEER_STATE_DISCONNECTED;
    if (known || watching >= static_cast<std::size_t>(kMaxSpectators)) continue;
    Carrier c;
    c.host = OpenCarrierHost();
    if (!c.host) continue;
    c.spectator = spectator;
    c.meeting = std::make_unique<FeedCarrier>(room_->Relay(), room_->Code(), room_->Nonce(), spectator, now);
    c.opened_ms = now;
    carriers_.push_back(std::move(c));
  }
}

void Feed::ServiceHost(ENetHost* host, Carrier* carrier) {
  g_servicing = this;
  g_servicing_host = host;
  ENetEvent e;
  while (enet_host_service(host, &e, 0) > 0) {
    if (e.type == ENET_EVENT_TYPE_CONNECT) {
      e.peer->data = nullptr;  // waits for the next bout's start, or catches up
      if (e.data != kConnectData) {
        enet_peer_disconnect_now(e.peer, 0);
        continue;
      }
      if (carrier) carrier->connected = true;
      enet_peer_timeout(e.peer, 32, 3000, 6000);
      CatchUp(e.peer);
    } else if (e.type == ENET_EVENT_TYPE_RECEIVE) {
      enet_packet_destroy(e.packet);  // spectators have nothing to say
    }
  }
  g_servicing = nullptr;
  g_servicing_host = nullptr;
}

}  // namespace knl::watch
