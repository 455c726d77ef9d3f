#include "watch/feed.h"

#include <enet/enet.h>

#include "replay/replay_file.h"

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

// A spectator in a bout has seen its start; one that came later waits for the next.
bool InBout(const ENetPeer* peer) {
  return peer->data != nullptr;
}

}  // namespace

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

std::vector<std::uint8_t> EndMessage(std::uint32_t ticks, std::uint64_t final_sum) {
  std::vector<std::uint8_t> m = {'E'};
  Put(&m, ticks, 4);
  Put(&m, final_sum, 8);
  return m;
}

Feed::~Feed() {
  if (!host_) return;
  for (std::size_t i = 0; i < host_->peerCount; ++i) {
    if (host_->peers[i].state == ENET_PEER_STATE_CONNECTED) enet_peer_disconnect_now(&host_->peers[i], 0);
  }
  enet_host_destroy(host_);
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
  port_ = host_->address.port;
  return true;
}

int Feed::Watching() const {
  int n = 0;
  for (std::size_t i = 0; host_ && i < host_->peerCount; ++i)
    n += host_->peers[i].state == ENET_PEER_STATE_CONNECTED;
  return n;
}

void Feed::Send(const std::vector<std::uint8_t>& message, bool to_all) {
  if (!host_) return;
  for (std::size_t i = 0; i < host_->peerCount; ++i) {
    ENetPeer* peer = &host_->peers[i];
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
  enet_host_flush(host_);
}

void Feed::Started(const replay::Replay& start) {
  Send(StartMessage(start), true);
}

void Feed::Ticked(std::uint32_t tick, const std::vector<replay::Event>& keys) {
  Send(TickMessage(tick, keys), false);
}

void Feed::Ended(std::uint32_t ticks, std::uint64_t final_sum) {
  Send(EndMessage(ticks, final_sum), false);
}

void Feed::Service() {
  if (!host_) return;
  ENetEvent e;
  while (enet_host_service(host_, &e, 0) > 0) {
    if (e.type == ENET_EVENT_TYPE_CONNECT) {
      if (e.data != kConnectData) enet_peer_disconnect_now(e.peer, 0);
      e.peer->data = nullptr;  // waits for the next bout's start
      enet_peer_timeout(e.peer, 32, 3000, 6000);
    } else if (e.type == ENET_EVENT_TYPE_RECEIVE) {
      enet_packet_destroy(e.packet);  // spectators have nothing to say
    }
  }
}

}  // namespace knl::watch
