#include "relay/relay.h"

#include <vector>

#include "net/room_code.h"

namespace knl::relay {

using net::RefusedWhy;
using net::RelayKind;
using net::RelayMessage;

namespace {

RelayMessage Answer(RelayKind kind, std::uint64_t code) {
  RelayMessage m;
  m.kind = kind;
  m.code = code;
  return m;
}

}  // namespace

Relay::Relay(const RelayConfig& config, std::function<std::uint64_t()> random,
             std::function<void(const std::string&)> log)
    : config_(config),
      random_(std::move(random)),
      log_(std::move(log)),
      wrong_codes_(config.limit_slots, config.wrong_code_burst, config.wrong_code_refill_ms, random_()),
      creations_(config.limit_slots, config.create_burst, config.create_refill_ms, random_()) {
  // Every room's place is taken at start, so a flood never makes the tables grow.
  rooms_.reserve(config_.max_rooms);
  seats_.reserve(2 * config_.max_rooms);
}

std::size_t Relay::BytesPerRoom() {
  // Each entry is a hash node (the entry, the next pointer, the allocator's
  // 16 bytes) and up to two bucket pointers: one room entry and two seats.
  const std::size_t node = sizeof(void*) + 16 + 2 * sizeof(void*);
  return sizeof(std::uint64_t) + sizeof(Room) + node + 2 * (2 * sizeof(std::uint64_t) + node);
}

std::size_t Relay::MemoryBound() const {
  return sizeof(*this) + config_.max_rooms * BytesPerRoom() + wrong_codes_.Bytes() + creations_.Bytes();
}

void Relay::Log(const std::string& line) {
  if (log_) log_(line);
}

void Relay::Receive(std::uint64_t now_ms, const PeerAddress& from, const std::uint8_t* data, std::size_t size,
                    Sender& out) {
  if (from.ip == 0 || from.port == 0) {
    ++dropped_;
    return;
  }
  if (!net::IsRelayDatagram(data, size)) {
    Forward(now_ms, from, data, size, out);
    return;
  }
  RelayMessage m;
  if (!net::DecodeRelay(data, size, &m)) {
    ++dropped_;
    return;
  }
  if (m.kind <= RelayKind::Leave && m.nonce == 0) {
    ++dropped_;  // every player draws a nonce other than 0
    return;
  }
  Control(now_ms, from, m, out);
}

void Relay::Control(std::uint64_t now_ms, const PeerAddress& from, const RelayMessage& m, Sender& out) {
  switch (m.kind) {
    case RelayKind::Create:
      Create(now_ms, from, m, out);
      return;
    case RelayKind::Join:
      Join(now_ms, from, m, out);
      return;
    case RelayKind::Stay:
      Stay(now_ms, from, m, out);
      return;
    case RelayKind::Leave: {
      int seat = 0;
      if (Room* room = MemberAt(from, m.code, m.nonce, &seat)) {
        Log("room " + net::FormatRoomCode(m.code) + ": " + (seat == 0 ? "creator " : "guest ") +
            AddressText(from) + " left");
        LeaveSeat(m.code, *room, seat);
      } else {
        ++dropped_;
      }
      return;
    }
    default:
      // Answers and punches are never meant for the relay.
      ++dropped_;
      return;
  }
}

void Relay::Create(std::uint64_t now_ms, const PeerAddress& from, const RelayMessage& m, Sender& out) {
  if (const auto seat = seats_.find(Key(from)); seat != seats_.end()) {
    Room& room = rooms_.at(seat->second);
    if (room.members[0].where == from && room.members[0].nonce == m.nonce) {
      // A repeated request whose answer was lost: the same room again.
      room.members[0].heard_ms = now_ms;
      Reply(from, Answer(RelayKind::Waiting, seat->second), out);
      return;
    }
    // The same address starts anew: its old seat goes.
    const std::uint64_t old = seat->second;
    LeaveSeat(old, room, room.members[0].where == from ? 0 : 1);
  }
  if (!creations_.Take(from.ip, now_ms)) {
    Refuse(from, 0, RefusedWhy::Limited, out);
    return;
  }
  if (rooms_.size() >= config_.max_rooms) {
    Log("refused a room for " + AddressText(from) + ": the relay is full");
    Refuse(from, 0, RefusedWhy::Full, out);
    return;
  }
  const std::uint64_t code = NewCode();
  Room& room = rooms_[code];
  room.created_ms = now_ms;
  room.members[0] = Member{from, m.lan, m.nonce, now_ms, true};
  seats_[Key(from)] = code;
  Log("room " + net::FormatRoomCode(code) + " created by " + AddressText(from) + " (" +
      std::to_string(rooms_.size()) + " rooms)");
  Reply(from, Answer(RelayKind::Waiting, code), out);
}

std::uint64_t Relay::NewCode() {
  for (;;) {
    const std::uint64_t code = random_() & net::kRoomCodeMask;
    if (rooms_.find(code) == rooms_.end()) return code;
  }
}

void Relay::Join(std::uint64_t now_ms, const PeerAddress& from, const RelayMessage& m, Sender& out) {
  const auto it = rooms_.find(m.code);
  if (it == rooms_.end()) {
    const bool counted = wrong_codes_.Take(from.ip, now_ms);
    Refuse(from, m.code, counted ? RefusedWhy::Unknown : RefusedWhy::Limited, out);
    return;
  }
  Room& room = it->second;
  Member& guest = room.members[1];
  if (guest.present && guest.where == from && guest.nonce == m.nonce) {
    // A repeated join whose answer was lost.
    guest.heard_ms = now_ms;
    TellPeer(m.code, room, 1, out);
    return;
  }
  if (room.had_guest || !room.members[0].present) {
    Refuse(from, m.code, RefusedWhy::RoomFull, out);
    return;
  }
  if (seats_.find(Key(from)) != seats_.end()) {
    // Already in a room (its own, even): one seat per address, or forwarding could not tell.
    Refuse(from, m.code, RefusedWhy::RoomFull, out);
    return;
  }
  guest = Member{from, m.lan, m.nonce, now_ms, true};
  room.had_guest = true;
  seats_[Key(from)] = m.code;
  Log("room " + net::FormatRoomCode(m.code) + ": guest " + AddressText(from) + " joined creator " +
      AddressText(room.members[0].where));
  TellPeer(m.code, room, 1, out);
  TellPeer(m.code, room, 0, out);
}

void Relay::Stay(std::uint64_t now_ms, const PeerAddress& from, const RelayMessage& m, Sender& out) {
  int seat = 0;
  Room* room = MemberAt(from, m.code, m.nonce, &seat);
  if (!room) {
    // Answered only to the sender, no larger than its request: a forged one gains nothing.
    Refuse(from, m.code, RefusedWhy::NotMember, out);
    return;
  }
  room->members[seat].heard_ms = now_ms;
  if (room->members[1 - seat].present) {
    TellPeer(m.code, *room, seat, out);
  } else {
    Reply(from, Answer(RelayKind::Waiting, m.code), out);
  }
}

void Relay::Forward(std::uint64_t now_ms, const PeerAddress& from, const std::uint8_t* data, std::size_t size,
                    Sender& out) {
  const auto seat = seats_.find(Key(from));
  if (seat == seats_.end() || size == 0 || size > config_.max_datagram) {
    ++dropped_;
    return;
  }
  Room& room = rooms_.at(seat->second);
  const int mine = room.members[0].where == from && room.members[0].present ? 0 : 1;
  Member& other = room.members[1 - mine];
  room.members[mine].heard_ms = now_ms;
  if (!other.present) {
    ++dropped_;
    return;
  }
  ++forwarded_;
  out.Send(other.where, data, size);
}

Relay::Room* Relay::MemberAt(const PeerAddress& from, std::uint64_t code, std::uint64_t nonce, int* seat) {
  const auto it = rooms_.find(code);
  if (it == rooms_.end()) return nullptr;
  for (int i = 0; i < 2; ++i) {
    const Member& m = it->second.members[i];
    if (m.present && m.where == from && m.nonce == nonce) {
      *seat = i;
      return &it->second;
    }
  }
  return nullptr;
}

void Relay::LeaveSeat(std::uint64_t code, Room& room, int seat) {
  Member& m = room.members[seat];
  if (m.present) seats_.erase(Key(m.where));
  m.present = false;
  // A room whose creator left before a guest came, or whose both members left, is over.
  if (!room.members[0].present && !room.members[1].present) Remove(code, "both have left");
}

void Relay::Remove(std::uint64_t code, const char* why) {
  const auto it = rooms_.find(code);
  if (it == rooms_.end()) return;
  for (const Member& m : it->second.members) {
    if (m.present) seats_.erase(Key(m.where));
  }
  rooms_.erase(it);
  Log("room " + net::FormatRoomCode(code) + " closed: " + why + " (" + std::to_string(rooms_.size()) +
      " rooms)");
}

void Relay::Expire(std::uint64_t now_ms) {
  std::vector<std::pair<std::uint64_t, const char*>> ending;
  for (auto& [code, room] : rooms_) {
    if (!room.had_guest && now_ms >= room.created_ms + config_.guest_wait_ms) {
      ending.emplace_back(code, "no guest came within 10 min");
      continue;
    }
    for (int seat = 0; seat < 2; ++seat) {
      Member& m = room.members[seat];
      if (m.present && now_ms >= m.heard_ms + config_.member_silent_ms) {
        Log("room " + net::FormatRoomCode(code) + ": " + AddressText(m.where) + " fell silent");
        seats_.erase(Key(m.where));
        m.present = false;
      }
    }
    if (!room.members[0].present && !room.members[1].present) ending.emplace_back(code, "both have left");
  }
  for (const auto& [code, why] : ending) Remove(code, why);
}

void Relay::Refuse(const PeerAddress& to, std::uint64_t code, RefusedWhy why, Sender& out) {
  RelayMessage m = Answer(RelayKind::Refused, code);
  m.why = why;
  Reply(to, m, out);
}

void Relay::TellPeer(std::uint64_t code, const Room& room, int seat, Sender& out) {
  const Member& other = room.members[1 - seat];
  RelayMessage m = Answer(RelayKind::Peer, code);
  m.other_nonce = other.nonce;
  m.other_public = other.where;
  m.other_lan = other.lan;
  m.you = room.members[seat].where;
  Reply(room.members[seat].where, m, out);
}

void Relay::Reply(const PeerAddress& to, const RelayMessage& m, Sender& out) {
  const std::vector<std::uint8_t> bytes = net::EncodeRelay(m);
  out.Send(to, bytes.data(), bytes.size());
}

}  // namespace knl::relay
