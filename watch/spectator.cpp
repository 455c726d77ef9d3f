#include "watch/spectator.h"

#include <enet/enet.h>

#include "replay/replay_file.h"

namespace knl::watch {
namespace {

constexpr enet_uint32 kConnectData = 0x4B4E4C57u;  // "KNLW"

std::uint64_t Get(const std::uint8_t* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
  return v;
}

}  // namespace

bool ParseMessage(const std::uint8_t* data, std::size_t size, Message* m, std::string* error) {
  if (size == 0) {
    *error = "an empty message";
    return false;
  }
  Message out;
  switch (data[0]) {
    case 'S':
      out.kind = Message::Kind::Start;
      if (!replay::Decode(data + 1, size - 1, &out.start, error)) return false;
      break;
    case 'T': {
      out.kind = Message::Kind::Tick;
      if (size < 6 || size != 6 + 2 * static_cast<std::size_t>(data[5])) {
        *error = "a tick message of " + std::to_string(size) + " bytes";
        return false;
      }
      out.tick = static_cast<std::uint32_t>(Get(data + 1, 4));
      for (std::size_t i = 6; i < size; i += 2) {
        if (data[i] > 1) {
          *error = "a tick message with a key neither pressed nor released";
          return false;
        }
        out.keys.push_back(replay::Event{out.tick, data[i] == 1, data[i + 1]});
      }
      break;
    }
    case 'E':
      out.kind = Message::Kind::End;
      if (size != 13) {
        *error = "an end message of " + std::to_string(size) + " bytes";
        return false;
      }
      out.tick = static_cast<std::uint32_t>(Get(data + 1, 4));
      out.final_sum = Get(data + 5, 8);
      break;
    default:
      *error = "a message of unknown kind " + std::to_string(data[0]);
      return false;
  }
  *m = std::move(out);
  return true;
}

Spectator::~Spectator() {
  if (peer_ && connected_) {
    enet_peer_disconnect_now(peer_, 0);
  }
  if (host_) enet_host_destroy(host_);
}

bool Spectator::Connect(const std::string& host, std::uint16_t port, std::string* error) {
  static const bool ok = enet_initialize() == 0;
  if (!ok) {
    *error = "the network library cannot start";
    return false;
  }
  ENetAddress address{};
  address.port = port;
  if (enet_address_set_host(&address, host.c_str()) != 0) {
    *error = "\"" + host + "\" cannot be found";
    return false;
  }
  host_ = enet_host_create(nullptr, 1, 1, 0, 0);
  if (!host_) {
    *error = "no UDP port for the spectator";
    return false;
  }
  host_->checksum = enet_crc32;
  peer_ = enet_host_connect(host_, &address, 1, kConnectData);
  if (!peer_) {
    *error = "cannot connect to " + host + ":" + std::to_string(port);
    return false;
  }
  connecting_ = true;
  deadline_ms_ = enet_time_get() + 5000;
  where_ = host + ":" + std::to_string(port);
  return true;
}

Message Spectator::Next(int wait_ms) {
  Message m;
  if (!connected_ && !connecting_) {
    m.kind = Message::Kind::Closed;
    m.why = "not connected";
    return m;
  }
  if (connecting_ && enet_time_get() > deadline_ms_) {
    connecting_ = false;
    m.kind = Message::Kind::Closed;
    m.why = "no answer from " + where_ + " within 5 s";
    return m;
  }
  ENetEvent e;
  const int got = enet_host_service(host_, &e, static_cast<enet_uint32>(wait_ms));
  if (got > 0 && e.type == ENET_EVENT_TYPE_CONNECT) {
    connecting_ = false;
    connected_ = true;
    m.kind = Message::Kind::Connected;
    return m;
  }
  if (got <= 0) {
    if (got < 0) {
      connected_ = false;
      m.kind = Message::Kind::Closed;
      m.why = "the network failed";
    }
    return m;
  }
  if (e.type == ENET_EVENT_TYPE_DISCONNECT) {
    connected_ = false;
    connecting_ = false;
    m.kind = Message::Kind::Closed;
    m.why = "the host closed the connection";
  } else if (e.type == ENET_EVENT_TYPE_RECEIVE) {
    std::string error;
    if (!ParseMessage(e.packet->data, e.packet->dataLength, &m, &error)) {
      m = Message{};
      m.kind = Message::Kind::Closed;
      m.why = "the host sent " + error;
      enet_peer_disconnect_now(peer_, 0);
      connected_ = false;
    }
    enet_packet_destroy(e.packet);
  }
  return m;
}

}  // namespace knl::watch
