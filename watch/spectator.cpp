/*
 * Runs a spectator's connection on one ENet host with a single peer. Connect or WatchRoom, called
 * once, opens the host; after that Next does the work and has to be called again and again. For a
 * room, Next first goes through Meet, which drives RoomWatch over ENet's bare socket, and ENet
 * then connects from that same socket because the routers' paths were opened for its port. Next
 * turns ENet's events into Messages, and ParseMessage checks each received one. meeting_,
 * connecting_ and connected_ tell the stage; with all three false, Next answers Closed.
 */
#include "watch/spectator.h"

#include <enet/enet.h>

#include <algorithm>

#include "net/room_code.h"
#include "replay/replay_file.h"
#include "watch/feed.h"
#include "watch/relay_socket.h"
#include "watch/room_meeting.h"

namespace knl::watch {
namespace {

constexpr enet_uint32 kConnectData = 0x4B4E4C57u;  // "KNLW"
constexpr enet_uint32 kConnectMs = 5000;

// The relay's late answers and the feed's last punches, once ENet has the socket.
int ENET_CALLBACK DropRelayDatagrams(ENetHost* host, ENetEvent*) {
  return net::IsRelayDatagram(host->receivedData, host->receivedDataLength) ? 1 : 0;
}

// Little-endian: the bytes 10 27 00 00 (hex) give 10000. The caller must have checked that `bytes`
// bytes are there.
std::uint64_t Get(const std::uint8_t* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
  return v;
}

}  // namespace

// The first byte is the kind. The message is built in a local, so `*m` stays as it was on failure.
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
      // The size is checked before data[5], the number of keys, is read; each key is a flag and a
      // code, so three keys make 6 + 2 * 3 = 12 bytes.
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
    case 'C': {
      out.kind = Message::Kind::CatchUp;
      // A message too short to hold the count takes it as 0 and fails the next test. Two events of
      // 6 bytes make 9 + 12 = 21.
      const std::uint64_t count = size >= 9 ? Get(data + 5, 4) : 0;
      if (size < 9 || count > kMaxCatchUpEvents || size != 9 + 6 * count) {
        *error = "a catch-up message of " + std::to_string(size) + " bytes";
        return false;
      }
      out.tick = static_cast<std::uint32_t>(Get(data + 1, 4));
      if (out.tick > replay::kMaxTicks) {
        *error = "a catch-up of " + std::to_string(out.tick) + " ticks";
        return false;
      }
      for (std::size_t i = 9; i < size; i += 6) {
        const replay::Event e{static_cast<std::uint32_t>(Get(data + i, 4)), data[i + 4] == 1, data[i + 5]};
        // Ticks start at 1, may repeat but not fall, and end at out.tick: in a catch-up of 100
        // ticks, 5, 5, 9 passes while 9, 5 or a 101 is turned down.
        const std::uint32_t last = out.keys.empty() ? 1 : out.keys.back().tick;
        if (data[i + 4] > 1 || e.tick < last || e.tick > out.tick) {
          *error = "a catch-up message with a key out of its ticks";
          return false;
        }
        out.keys.push_back(e);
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

Spectator::Spectator() = default;

Spectator::~Spectator() {
  if (peer_ && connected_) {
    enet_peer_disconnect_now(peer_, 0);
  }
  // The Leave goes out on the host's socket, so the host is destroyed last.
  if (host_ && room_) {
    SocketOutbox out(host_->socket);
    room_->Leave(out);
  }
  if (host_) enet_host_destroy(host_);
}

bool Spectator::OpenHost(std::string* error) {
  // Runs once in the process; later spectators share its result.
  static const bool ok = enet_initialize() == 0;
  if (!ok) {
    *error = "the network library cannot start";
    return false;
  }
  host_ = enet_host_create(nullptr, 1, 1, 0, 0);
  if (!host_) {
    *error = "no UDP port for the spectator";
    return false;
  }
  // ENet drops packets whose checksum does not match, so the feed must use the same function.
  host_->checksum = enet_crc32;
  host_->intercept = DropRelayDatagrams;
  return true;
}

bool Spectator::StartConnect(std::uint32_t ip, std::uint16_t port, const std::string& where) {
  ENetAddress address{};
  // ENet takes the IP in network byte order but the port in host order.
  address.host = ENET_HOST_TO_NET_32(ip);
  address.port = port;
  where_ = where;
  peer_ = enet_host_connect(host_, &address, 1, kConnectData);
  if (!peer_) return false;
  connecting_ = true;
  // Measured on ENet's clock, as in Next, not on the NowMs of the meeting.
  deadline_ms_ = enet_time_get() + kConnectMs;
  return true;
}

bool Spectator::Connect(const std::string& host, std::uint16_t port, std::string* error) {
  if (!OpenHost(error)) return false;
  ENetAddress address{};
  if (enet_address_set_host(&address, host.c_str()) != 0) {
    *error = "\"" + host + "\" cannot be found";
    return false;
  }
  if (!StartConnect(ENET_NET_TO_HOST_32(address.host), port, host + ":" + std::to_string(port))) {
    *error = "cannot connect to " + host + ":" + std::to_string(port);
    return false;
  }
  return true;
}

bool Spectator::WatchRoom(const std::string& relay_host, std::uint16_t relay_port, std::uint64_t code,
                          std::string* error, bool punch) {
  if (!OpenHost(error)) return false;
  ENetAddress address{};
  if (enet_address_set_host(&address, relay_host.c_str()) != 0) {
    *error = "the relay's host name \"" + relay_host + "\" is not known";
    return false;
  }
  address.port = relay_port;
  const PeerAddress relay = FromEnet(address);
  ENetAddress bound{};
  enet_socket_get_address(host_->socket, &bound);
  const PeerAddress lan{LocalAddressTowards(relay), bound.port};
  room_ = std::make_unique<RoomWatch>(relay, relay_host + ":" + std::to_string(relay_port), code, lan,
                                      DrawNonce(), NowMs(), punch);
  meeting_ = true;
  where_ = "room " + net::FormatRoomCode(code);
  return true;
}

// Finds the room's port through the relay on the bare socket, before ENet has it.
Message Spectator::Meet(int wait_ms) {
  Message m;
  SocketOutbox out(host_->socket);
  const std::uint64_t end = NowMs() + static_cast<std::uint64_t>(wait_ms < 0 ? 0 : wait_ms);
  for (;;) {
    const std::uint64_t now = NowMs();
    room_->Due(now, out);
    if (room_->state() == RoomWatch::State::Done || room_->state() == RoomWatch::State::Failed) break;
    // Sleeps no longer than the caller allows or RoomWatch needs: at 1000, with the wait ending at
    // 1500 and a punch due at 1100, 100 ms at most. A time already past skips the wait, which also
    // keeps the unsigned difference from wrapping.
    const std::uint64_t until = std::min(end, room_->NextMs());
    enet_uint32 condition = ENET_SOCKET_WAIT_RECEIVE;
    if (until > now &&
        enet_socket_wait(host_->socket, &condition, static_cast<enet_uint32>(until - now)) != 0) {
      meeting_ = false;
      m.kind = Message::Kind::Closed;
      m.why = "the network failed";
      return m;
    }
    std::uint8_t data[512];
    // At most 64 in a row, so that a stream of datagrams cannot hold up Due or the caller's wait.
    for (int i = 0; i < 64; ++i) {
      ENetAddress from{};
      ENetBuffer buffer{data, sizeof data};
      const int got = enet_socket_receive(host_->socket, &from, &buffer, 1);
      if (got <= 0) break;
      room_->Received(NowMs(), FromEnet(from), data, static_cast<std::size_t>(got), out);
    }
    if (room_->state() == RoomWatch::State::Done || room_->state() == RoomWatch::State::Failed) break;
    // meeting_ stays set, so the next call goes on from here.
    if (NowMs() >= end) return m;
  }
  meeting_ = false;
  if (room_->state() == RoomWatch::State::Failed) {
    m.kind = Message::Kind::Closed;
    m.why = room_->Failure();
    return m;
  }
  const PeerAddress path = room_->Path();
  const char* how = room_->Carried() ? " through the relay at " : " at ";
  // On success the Message is still None; Connected comes from a later Next.
  if (!StartConnect(path.ip, path.port, where_ + how + net::AddressText(path))) {
    m.kind = Message::Kind::Closed;
    m.why = "cannot connect to " + net::AddressText(path);
  }
  return m;
}

Message Spectator::Next(int wait_ms) {
  if (meeting_) return Meet(wait_ms);
  Message m;
  // The Stays go out only from here, so a caller that stops calling Next also stops renewing its
  // place at the relay.
  if (room_ && connected_) {
    SocketOutbox out(host_->socket);
    room_->KeepAlive(NowMs(), out);
  }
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
    ever_connected_ = true;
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
  // Also comes when ENet gives up on a connection still being made, hence both flags.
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
      // This raises no disconnect event here, so connected_ is cleared by hand.
      enet_peer_disconnect_now(peer_, 0);
      connected_ = false;
    }
    // A received packet belongs to the receiver, so it is freed whether or not it parsed.
    enet_packet_destroy(e.packet);
  }
  return m;
}

}  // namespace knl::watch
