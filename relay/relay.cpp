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
      creations_(config.limit_slots, config.create_burst, config.create_refill_ms, random_()),
      watches_(config.limit_slots, config.watch_burst, config.watch_refill_ms, random_()) {
  // Every room's place is taken at start, so a flood never makes the tables grow.
  rooms_.reserve(config_.max_rooms);
  seats_.reserve(2 * config_.max_rooms);
  watchers_.reserve(config_.max_watchers);
  carriers_.reserve(config_.max_watchers);
}

std::size_t Relay::BytesPerRoom() {
  // Each entry is a hash node (the entry, the next pointer, the allocator's
  // 16 bytes) and up to two bucket pointers: one room entry and two seats.
  const std::size_t node = sizeof(void*) + 16 + 2 * sizeof(void*);
  return sizeof(std::uint64_t) + sizeof(Room) + node + 2 * (2 * sizeof(std::uint64_t) + node);
}

std::size_t Relay::MemoryBound() const {
  const std::size_t node = sizeof(void*) + 16 + 2 * sizeof(void*);
  const std::size_t watchers = config_.max_watchers * (sizeof(std::uint64_t) + sizeof(Watcher) + node +
                                                       2 * sizeof(std::uint64_t) + node);
  return sizeof(*this) + config_.max_rooms * BytesPerRoom() + watchers + wrong_codes_.Bytes() +
         creations_.Bytes() + watches_.Bytes();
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
  const bool request = m.kind <= RelayKind::Leave || m.kind == RelayKind::Feed ||
                       m.kind == RelayKind::Watch || m.kind == RelayKind::Carry ||
                       m.kind == RelayKind::Carrying;
  if (request && m.nonce == 0) {
    ++dropped_;  // every player, feed and spectator draws a nonce other than 0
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
      } else if (!KeepFeedOrWatcher(now_ms, from, m, true, out)) {
        ++dropped_;
      }
      return;
    }
    case RelayKind::Feed:
      Feed(now_ms, from, m, out);
      return;
    case RelayKind::Watch:
      Watch(now_ms, from, m, out);
      return;
    case RelayKind::Carry:
      Carry(now_ms, from, m, out);
      return;
    case RelayKind::Carrying:
      Carrying(now_ms, from, m, out);
      return;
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
    if (KeepFeedOrWatcher(now_ms, from, m, false, out)) return;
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

// The feed registers with the creator's nonce, which nobody else knows before
// a guest has come; from then on only its own address and nonce keep it.
void Relay::Feed(std::uint64_t now_ms, const PeerAddress& from, const RelayMessage& m, Sender& out) {
  const auto it = rooms_.find(m.code);
  if (it == rooms_.end()) {
    Refuse(from, m.code, RefusedWhy::NotMember, out);
    return;
  }
  Room& room = it->second;
  Member& feed = room.feed;
  if (feed.present && feed.where == from && feed.nonce == m.nonce) {
    feed.heard_ms = now_ms;
    Reply(from, Answer(RelayKind::Waiting, m.code), out);
    return;
  }
  const Member& creator = room.members[0];
  if (feed.present || room.had_guest || !creator.present || creator.nonce != m.other_nonce ||
      IsPageAddress(from)) {
    Refuse(from, m.code, RefusedWhy::NotMember, out);
    return;
  }
  feed = Member{from, m.lan, m.nonce, now_ms, true};
  Log("room " + net::FormatRoomCode(m.code) + ": spectators watch at " + AddressText(from));
  Reply(from, Answer(RelayKind::Waiting, m.code), out);
}

void Relay::Watch(std::uint64_t now_ms, const PeerAddress& from, const RelayMessage& m, Sender& out) {
  if (IsPageAddress(from)) {
    ++dropped_;  // a page has no direct path, and the relay forwards nothing of spectators'
    return;
  }
  const auto it = rooms_.find(m.code);
  if (it == rooms_.end()) {
    const bool counted = wrong_codes_.Take(from.ip, now_ms);
    Refuse(from, m.code, counted ? RefusedWhy::Unknown : RefusedWhy::Limited, out);
    return;
  }
  Room& room = it->second;
  if (!room.feed.present) {
    // No spectators' port (yet): the spectator asks again, and gives up by itself.
    Reply(from, Answer(RelayKind::Waiting, m.code), out);
    return;
  }
  const auto known = watchers_.find(Key(from));
  if (known != watchers_.end() && known->second.code == m.code && known->second.nonce == m.nonce) {
    // A repeated request whose answers were lost: both are told again.
    known->second.heard_ms = now_ms;
    TellWatch(m.code, room, from, m, out);
    return;
  }
  if (known != watchers_.end()) DropWatcher(Key(from));  // one watch per address
  if (room.watchers >= net::kRelayWatchersPerRoom) {
    Refuse(from, m.code, RefusedWhy::Watchers, out);
    return;
  }
  if (watchers_.size() >= config_.max_watchers) {
    Refuse(from, m.code, RefusedWhy::Full, out);
    return;
  }
  if (!watches_.Take(from.ip, now_ms)) {
    Refuse(from, m.code, RefusedWhy::Limited, out);
    return;
  }
  watchers_[Key(from)] = Watcher{m.code, m.nonce, now_ms, false, PeerAddress{}};
  ++room.watchers;
  Log("room " + net::FormatRoomCode(m.code) + ": spectator " + AddressText(from) + " (" +
      std::to_string(room.watchers) + " watching)");
  TellWatch(m.code, room, from, m, out);
}

bool Relay::KeepFeedOrWatcher(std::uint64_t now_ms, const PeerAddress& from, const RelayMessage& m,
                              bool leave, Sender& out) {
  const auto it = rooms_.find(m.code);
  if (it == rooms_.end()) return false;
  Room& room = it->second;
  if (room.feed.present && room.feed.where == from && room.feed.nonce == m.nonce) {
    if (!leave) {
      room.feed.heard_ms = now_ms;
      Reply(from, Answer(RelayKind::Waiting, m.code), out);
      return true;
    }
    Log("room " + net::FormatRoomCode(m.code) + ": its spectators' port closed");
    room.feed.present = false;
    if (Over(room)) Remove(m.code, "both have left");
    return true;
  }
  const auto w = watchers_.find(Key(from));
  if (w == watchers_.end() || w->second.code != m.code || w->second.nonce != m.nonce) return false;
  // A spectator's keep-alive goes unanswered: its socket is its ENet link's by now.
  if (leave) {
    DropWatcher(w->first);
  } else {
    w->second.heard_ms = now_ms;
  }
  return true;
}

void Relay::DropWatcher(std::uint64_t key) {
  const auto w = watchers_.find(key);
  if (w == watchers_.end()) return;
  if (w->second.carrier.port != 0) carriers_.erase(Key(w->second.carrier));
  const auto room = rooms_.find(w->second.code);
  if (room != rooms_.end() && room->second.watchers > 0) --room->second.watchers;
  watchers_.erase(w);
}

// A spectator asks to be carried once no path opened: the port is asked for a
// socket of its own for it; once that has registered, the spectator hears to
// connect to the relay itself.
void Relay::Carry(std::uint64_t now_ms, const PeerAddress& from, const RelayMessage& m, Sender& out) {
  const auto w = watchers_.find(Key(from));
  const auto it = rooms_.find(m.code);
  if (w == watchers_.end() || w->second.code != m.code || w->second.nonce != m.nonce || it == rooms_.end() ||
      !it->second.feed.present) {
    Refuse(from, m.code, RefusedWhy::NotMember, out);
    return;
  }
  Watcher& watcher = w->second;
  watcher.heard_ms = now_ms;
  if (watcher.carrier.port != 0) {
    TellCarried(m.code, it->second, from, out);
    return;
  }
  if (!watcher.carried) {
    Log("room " + net::FormatRoomCode(m.code) + ": spectator " + AddressText(from) + " asks to be carried");
  }
  watcher.carried = true;
  RelayMessage ask = Answer(RelayKind::Carrier, m.code);
  ask.other_nonce = watcher.nonce;
  Reply(it->second.feed.where, ask, out);
}

// The port's socket for one spectator: from the port's own machine, with the port's nonce.
void Relay::Carrying(std::uint64_t now_ms, const PeerAddress& from, const RelayMessage& m, Sender& out) {
  const auto it = rooms_.find(m.code);
  const Member* feed = it == rooms_.end() ? nullptr : &it->second.feed;
  auto w = watchers_.end();
  if (feed && feed->present && feed->where.ip == from.ip && feed->nonce == m.nonce && from != feed->where) {
    for (auto at = watchers_.begin(); at != watchers_.end(); ++at) {
      if (at->second.code == m.code && at->second.nonce == m.other_nonce && at->second.carried) w = at;
    }
  }
  const bool taken = seats_.count(Key(from)) != 0 || watchers_.count(Key(from)) != 0 ||
                     (carriers_.count(Key(from)) != 0 && (w == watchers_.end() || w->second.carrier != from));
  if (w == watchers_.end() || taken || (w->second.carrier.port != 0 && w->second.carrier != from)) {
    Refuse(from, m.code, RefusedWhy::NotMember, out);
    return;
  }
  if (w->second.carrier.port == 0) {
    w->second.carrier = from;
    carriers_[Key(from)] = w->first;
    Log("room " + net::FormatRoomCode(m.code) + ": spectator " + AddressText(AddressOf(w->first)) +
        " carried from " + AddressText(from));
  }
  w->second.heard_ms = now_ms;
  Reply(from, Answer(RelayKind::Waiting, m.code), out);
  TellCarried(m.code, it->second, AddressOf(w->first), out);
}

// A Peer without addresses: the spectator connects to the relay, which carries it.
void Relay::TellCarried(std::uint64_t code, const Room& room, const PeerAddress& watcher, Sender& out) {
  RelayMessage m = Answer(RelayKind::Peer, code);
  m.other_nonce = room.feed.nonce;
  m.you = watcher;
  Reply(watcher, m, out);
}

void Relay::ForwardCarried(std::uint64_t now_ms, const PeerAddress& from, const std::uint8_t* data,
                           std::size_t size, Sender& out) {
  const auto carrier = carriers_.find(Key(from));
  const auto w = carrier != carriers_.end() ? watchers_.find(carrier->second) : watchers_.find(Key(from));
  if (w == watchers_.end() || w->second.carrier.port == 0) {
    ++dropped_;
    return;
  }
  w->second.heard_ms = now_ms;
  ++forwarded_;
  out.Send(carrier != carriers_.end() ? AddressOf(w->first) : w->second.carrier, data, size);
}

// Each is told of the other as the players are: where the relay sees it, where
// it is at home, and its nonce for the punches.
void Relay::TellWatch(std::uint64_t code, const Room& room, const PeerAddress& watcher, const RelayMessage& m,
                      Sender& out) {
  RelayMessage to_watcher = Answer(RelayKind::Peer, code);
  to_watcher.other_nonce = room.feed.nonce;
  to_watcher.other_public = room.feed.where;
  to_watcher.other_lan = room.feed.lan;
  to_watcher.you = watcher;
  Reply(watcher, to_watcher, out);
  RelayMessage to_feed = Answer(RelayKind::Peer, code);
  to_feed.other_nonce = m.nonce;
  to_feed.other_public = watcher;
  to_feed.other_lan = m.lan;
  to_feed.you = room.feed.where;
  Reply(room.feed.where, to_feed, out);
}

void Relay::Forward(std::uint64_t now_ms, const PeerAddress& from, const std::uint8_t* data, std::size_t size,
                    Sender& out) {
  if (size == 0 || size > config_.max_datagram) {
    ++dropped_;
    return;
  }
  const auto seat = seats_.find(Key(from));
  if (seat == seats_.end()) {
    ForwardCarried(now_ms, from, data, size, out);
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

void Relay::Gone(const PeerAddress& where) {
  const auto seat = seats_.find(Key(where));
  if (seat == seats_.end()) return;
  const std::uint64_t code = seat->second;
  Room& room = rooms_.at(code);
  Log("room " + net::FormatRoomCode(code) + ": " + AddressText(where) + " closed its connection");
  LeaveSeat(code, room, room.members[0].present && room.members[0].where == where ? 0 : 1);
}

void Relay::LeaveSeat(std::uint64_t code, Room& room, int seat) {
  Member& m = room.members[seat];
  if (m.present) seats_.erase(Key(m.where));
  m.present = false;
  if (Over(room)) Remove(code, room.had_guest ? "both have left" : "its creator left");
}

bool Relay::Over(const Room& room) {
  if (room.members[0].present) return false;
  return !room.had_guest || (!room.members[1].present && !room.feed.present);
}

void Relay::Remove(std::uint64_t code, const char* why) {
  const auto it = rooms_.find(code);
  if (it == rooms_.end()) return;
  for (const Member& m : it->second.members) {
    if (m.present) seats_.erase(Key(m.where));
  }
  if (it->second.watchers > 0) {
    for (auto w = watchers_.begin(); w != watchers_.end();) {
      if (w->second.code != code) {
        ++w;
        continue;
      }
      if (w->second.carrier.port != 0) carriers_.erase(Key(w->second.carrier));
      w = watchers_.erase(w);
    }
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
    if (room.feed.present && now_ms >= room.feed.heard_ms + config_.member_silent_ms) {
      Log("room " + net::FormatRoomCode(code) + ": its spectators' port fell silent");
      room.feed.present = false;
    }
    if (Over(room)) ending.emplace_back(code, "both have left");
  }
  for (const auto& [code, why] : ending) Remove(code, why);
  for (auto w = watchers_.begin(); w != watchers_.end();) {
    if (now_ms < w->second.heard_ms + config_.watcher_silent_ms) {
      ++w;
      continue;
    }
    const auto room = rooms_.find(w->second.code);
    if (room != rooms_.end() && room->second.watchers > 0) --room->second.watchers;
    if (w->second.carrier.port != 0) carriers_.erase(Key(w->second.carrier));
    w = watchers_.erase(w);
  }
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
  if (!IsPageAddress(other.where)) {
    m.other_public = other.where;
    m.other_lan = other.lan;
  }
  m.you = room.members[seat].where;
  Reply(room.members[seat].where, m, out);
}

void Relay::Reply(const PeerAddress& to, const RelayMessage& m, Sender& out) {
  const std::vector<std::uint8_t> bytes = net::EncodeRelay(m);
  out.Send(to, bytes.data(), bytes.size());
}

}  // namespace knl::relay
