/*
 * Steps the meeting of a feed and its spectators as three machines. FeedRoom registers the feed
 * and punches towards the spectators the relay names, FeedCarrier registers one extra socket for a
 * carried spectator, and RoomWatch moves from Asking through Punching, and Carrying if need be, to
 * Done or Failed. In each, Due sends and repeats requests and ends what takes too long, while
 * Received changes state and sends nothing but punch answers. Datagrams may be lost, so the owner
 * must keep calling Due. A failure is final for its object.
 */
#include "watch/room_meeting.h"

#include <algorithm>

#include "net/room_code.h"

namespace knl::watch {
namespace {

using net::RelayKind;
using net::RelayMessage;

constexpr std::size_t kMostPaths = 8;  // a router may give another port than the relay saw

// An address without an IP or a port (a LAN address that is not known, say) is skipped, so callers
// add what the relay sent without checking it.
void AddPath(std::vector<PeerAddress>* paths, const PeerAddress& a) {
  if (a.ip == 0 || a.port == 0 || paths->size() >= kMostPaths) return;
  if (std::find(paths->begin(), paths->end(), a) == paths->end()) paths->push_back(a);
}

}  // namespace

FeedRoom::FeedRoom(const PeerAddress& relay, std::uint64_t code, std::uint64_t creator_nonce,
                   const PeerAddress& lan, std::uint64_t nonce)
    : relay_(relay), code_(code), creator_nonce_(creator_nonce), lan_(lan), nonce_(nonce) {}

// `other_nonce` depends on the receiver: the creator's nonce for Feed and Stay to the relay, the
// spectator's own for punches and their answers.
void FeedRoom::Send(const PeerAddress& to, RelayKind kind, std::uint64_t other_nonce, Outbox& out) {
  RelayMessage m;
  m.kind = kind;
  m.code = code_;
  m.nonce = nonce_;
  m.other_nonce = other_nonce;
  m.lan = lan_;
  out.Send(to, net::EncodeRelay(m));
}

void FeedRoom::Due(std::uint64_t now_ms, Outbox& out) {
  if (!failure_.empty()) return;
  // The 5 s run from the first Due, not from construction, and no longer count once registered.
  if (asked_since_ms_ == 0) asked_since_ms_ = now_ms;
  if (!registered_ && now_ms >= asked_since_ms_ + kAskMs) {
    // An older relay drops the request: the port stops asking, spectators come by address only.
    failure_ = "the relay did not answer for the spectators' port";
    return;
  }
  if (now_ms >= next_ask_ms_) {
    Send(relay_, registered_ ? RelayKind::Stay : RelayKind::Feed, creator_nonce_, out);
    next_ask_ms_ = now_ms + (registered_ ? kStayEveryMs : kAskEveryMs);
  }
  // A spectator's punches are answered a while after this side's own have stopped.
  targets_.erase(std::remove_if(targets_.begin(), targets_.end(),
                                [now_ms](const Target& t) { return now_ms >= t.until_ms + kPunchMs; }),
                 targets_.end());
  if (now_ms < next_punch_ms_) return;
  next_punch_ms_ = now_ms + kPunchEveryMs;
  for (const Target& t : targets_) {
    // A spectator named at 10000 ms is punched until 12000, then only answered until it is erased
    // at 14000.
    if (now_ms >= t.until_ms) continue;
    for (const PeerAddress& to : t.paths) Send(to, RelayKind::Punch, t.nonce, out);
  }
}

// The pointer goes into targets_, so it holds only until a target is added or erased.
FeedRoom::Target* FeedRoom::Find(std::uint64_t nonce) {
  for (Target& t : targets_) {
    if (t.nonce == nonce) return &t;
  }
  return nullptr;
}

void FeedRoom::Received(std::uint64_t now_ms, const PeerAddress& from, const std::uint8_t* data,
                        std::size_t size, Outbox& out) {
  RelayMessage m;
  if (!failure_.empty() || !net::DecodeRelay(data, size, &m)) return;
  // The relay is known by its address and the room's code, a spectator by the nonces, since its
  // address may differ from the one the relay gave.
  if (from == relay_) {
    if (m.code != code_) return;
    if (m.kind == RelayKind::Waiting && !registered_) {
      registered_ = true;
      next_ask_ms_ = now_ms + kStayEveryMs;
    } else if (m.kind == RelayKind::Refused) {
      registered_ = false;
      failure_ = "the relay would not let spectators in: " + net::RefusedText(m.why);
    } else if (m.kind == RelayKind::Carrier && m.other_nonce != 0 &&
               std::find(to_carry_.begin(), to_carry_.end(), m.other_nonce) == to_carry_.end() &&
               to_carry_.size() < static_cast<std::size_t>(net::kRelayWatchersPerRoom)) {
      // The feed opens one socket a spectator, and knows which it has already.
      to_carry_.push_back(m.other_nonce);
    } else if (m.kind == RelayKind::Peer && m.other_nonce != 0 && m.other_nonce != nonce_ &&
               !Find(m.other_nonce) &&
               targets_.size() < static_cast<std::size_t>(net::kRelayWatchersPerRoom)) {
      // A spectator's repeated request changes nothing: each is punched for 2 s at most.
      Target t;
      t.nonce = m.other_nonce;
      AddPath(&t.paths, m.other_public);
      AddPath(&t.paths, m.other_lan);
      t.until_ms = now_ms + kPunchMs;
      targets_.push_back(std::move(t));
      // Brings the next punch round forward, so the new spectator does not wait out the 100 ms.
      next_punch_ms_ = now_ms;
    }
    return;
  }
  if ((m.kind != RelayKind::Punch && m.kind != RelayKind::PunchAck) || m.other_nonce != nonce_) return;
  Target* t = Find(m.nonce);
  if (!t) return;  // nobody the relay named
  // The sender's address may be new, such as another port its router chose; later rounds punch
  // there too.
  AddPath(&t->paths, from);
  // A PunchAck gets no answer, so the two sides cannot go on answering each other.
  if (m.kind == RelayKind::Punch) Send(from, RelayKind::PunchAck, t->nonce, out);
}

std::vector<std::uint64_t> FeedRoom::TakeCarried() {
  std::vector<std::uint64_t> taken;
  taken.swap(to_carry_);
  return taken;
}

FeedCarrier::FeedCarrier(const PeerAddress& relay, std::uint64_t code, std::uint64_t feed_nonce,
                         std::uint64_t spectator, std::uint64_t now_ms)
    : relay_(relay),
      code_(code),
      feed_nonce_(feed_nonce),
      spectator_(spectator),
      started_ms_(now_ms),
      next_ask_ms_(now_ms) {}

void FeedCarrier::Due(std::uint64_t now_ms, Outbox& out) {
  if (registered_ || failed_ || now_ms < next_ask_ms_) return;
  if (now_ms >= started_ms_ + kAskMs) {
    failed_ = true;
    return;
  }
  RelayMessage m;
  m.kind = RelayKind::Carrying;
  m.code = code_;
  m.nonce = feed_nonce_;
  m.other_nonce = spectator_;
  out.Send(relay_, net::EncodeRelay(m));
  next_ask_ms_ = now_ms + kAskEveryMs;
}

void FeedCarrier::Received(const PeerAddress& from, const std::uint8_t* data, std::size_t size) {
  RelayMessage m;
  if (from != relay_ || registered_ || failed_ || !net::DecodeRelay(data, size, &m) || m.code != code_)
    return;
  if (m.kind == RelayKind::Waiting) registered_ = true;
  if (m.kind == RelayKind::Refused) failed_ = true;
}

void FeedRoom::Leave(Outbox& out) {
  if (!registered_) return;
  // No answer to a Leave is awaited, so it goes twice in case one is lost.
  for (int i = 0; i < 2; ++i) Send(relay_, RelayKind::Leave, 0, out);
  registered_ = false;
}

RoomWatch::RoomWatch(const PeerAddress& relay, const std::string& relay_text, std::uint64_t code,
                     const PeerAddress& lan, std::uint64_t nonce, std::uint64_t now_ms, bool punch)
    : relay_(relay),
      relay_text_(relay_text),
      code_(code),
      lan_(lan),
      nonce_(nonce),
      started_ms_(now_ms),
      next_ask_ms_(now_ms),
      punch_(punch) {}

void RoomWatch::Ask(RelayKind kind, Outbox& out) {
  RelayMessage m;
  m.kind = kind;
  m.code = code_;
  m.nonce = nonce_;
  m.lan = lan_;
  out.Send(relay_, net::EncodeRelay(m));
}

void RoomWatch::Fail(const std::string& why) {
  state_ = State::Failed;
  failure_ = why;
}

void RoomWatch::Due(std::uint64_t now_ms, Outbox& out) {
  if (state_ == State::Asking) {
    // Waiting answers do not lengthen the 5 s; they only choose which reason is given.
    if (now_ms >= started_ms_ + kAskMs) {
      // The relay gives up the spectator's place by itself.
      Fail(heard_relay_ ? "room " + net::FormatRoomCode(code_) +
                              " lets no spectators in: its host opened no spectators' port"
                        : "the relay at " + relay_text_ + " does not answer");
      return;
    }
    if (now_ms >= next_ask_ms_) {
      Ask(RelayKind::Watch, out);
      next_ask_ms_ = now_ms + kAskEveryMs;
    }
    return;
  }
  if (state_ == State::Carrying) {
    if (now_ms >= carry_until_ms_) {
      Leave(out);
      Fail(
          "no path to the host's spectators opened through the routers, and the relay did not carry this "
          "one");
    } else if (now_ms >= next_ask_ms_) {
      Ask(RelayKind::Carry, out);
      next_ask_ms_ = now_ms + kAskEveryMs;
    }
    return;
  }
  if (state_ != State::Punching) return;
  if (now_ms >= punch_until_ms_) {
    // No path both ways: the relay carries this side, if it can.
    state_ = State::Carrying;
    carry_until_ms_ = now_ms + kAskMs;
    next_ask_ms_ = now_ms;
    // Steps again in the new state, so the first Carry goes out now; with the fresh deadline this
    // goes one level deep.
    Due(now_ms, out);
    return;
  }
  if (now_ms >= next_punch_ms_) {
    RelayMessage m;
    m.kind = RelayKind::Punch;
    // The code is left unset: the feed checks a punch by its nonces alone.
    m.nonce = nonce_;
    m.other_nonce = feed_nonce_;
    const std::vector<std::uint8_t> punch = net::EncodeRelay(m);
    for (const PeerAddress& to : candidates_) out.Send(to, punch);
    next_punch_ms_ = now_ms + kPunchEveryMs;
  }
  // Asked again now and then: the feed hears of this side again if its news was lost.
  if (now_ms >= next_ask_ms_) {
    Ask(RelayKind::Watch, out);
    next_ask_ms_ = now_ms + 2 * kAskEveryMs;
  }
}

void RoomWatch::Received(std::uint64_t now_ms, const PeerAddress& from, const std::uint8_t* data,
                         std::size_t size, Outbox& out) {
  RelayMessage m;
  if (state_ == State::Done || state_ == State::Failed || !net::DecodeRelay(data, size, &m)) return;
  // While carrying, only a Peer with the feed's nonce and no public IP counts; one with an address
  // is an ordinary introduction, perhaps the late answer to a Watch. The rest is passed over, a
  // refusal too, and the deadline in Due decides.
  if (from == relay_ && state_ == State::Carrying) {
    // The relay has the feed's socket for this side: it carries the watch from here on.
    if (m.code == code_ && m.kind == RelayKind::Peer && m.other_nonce == feed_nonce_ &&
        m.other_public.ip == 0) {
      state_ = State::Done;
      path_ = relay_;
      next_ask_ms_ = now_ms + kStayEveryMs;
    }
    return;
  }
  if (from == relay_) {
    // Repeated Peers are ignored once punching has begun, so they cannot push its deadline back.
    if (m.code != code_ || state_ != State::Asking) return;
    if (m.kind == RelayKind::Waiting) {
      heard_relay_ = true;
    } else if (m.kind == RelayKind::Refused) {
      Fail(net::RefusedText(m.why));
    } else if (m.kind == RelayKind::Peer && m.other_nonce != 0 && m.other_nonce != nonce_) {
      feed_nonce_ = m.other_nonce;
      if (punch_) {
        AddPath(&candidates_, m.other_public);
        AddPath(&candidates_, m.other_lan);
      }
      state_ = State::Punching;
      // With no candidate there is nothing to punch: the deadline is now, and the next Due turns
      // to the relay's carrying.
      punch_until_ms_ = candidates_.empty() ? now_ms : now_ms + kPunchMs;
      next_punch_ms_ = now_ms;
      next_ask_ms_ = now_ms + 2 * kAskEveryMs;
    }
    return;
  }
  if (state_ != State::Punching || m.nonce != feed_nonce_ || m.other_nonce != nonce_) return;
  // The feed's punch shows only that its datagrams get in here. It is answered, but the state
  // waits for a PunchAck, which shows that this side's get out as well.
  if (m.kind == RelayKind::Punch) {
    AddPath(&candidates_, from);
    RelayMessage ack;
    ack.kind = RelayKind::PunchAck;
    ack.nonce = nonce_;
    ack.other_nonce = feed_nonce_;
    out.Send(from, net::EncodeRelay(ack));
  } else if (m.kind == RelayKind::PunchAck) {
    // An answer to this side's punch: the path works both ways.
    state_ = State::Done;
    path_ = from;
    next_ask_ms_ = now_ms + kStayEveryMs;
  }
}

void RoomWatch::KeepAlive(std::uint64_t now_ms, Outbox& out) {
  // Due does nothing in Done, so the Stays come from here, at most one a second.
  if (state_ != State::Done || now_ms < next_ask_ms_) return;
  Ask(RelayKind::Stay, out);
  next_ask_ms_ = now_ms + kStayEveryMs;
}

void RoomWatch::Leave(Outbox& out) {
  for (int i = 0; i < 2; ++i) Ask(RelayKind::Leave, out);
}

// After a Peer at 3000 and a Due at once, the next punch is at 3100, the next request at 3500 and
// the end of punching at 5000, so this gives 3100. In Done and Failed, Due has nothing left to do.
std::uint64_t RoomWatch::NextMs() const {
  if (state_ == State::Asking) return std::min(next_ask_ms_, started_ms_ + kAskMs);
  if (state_ == State::Punching) return std::min({next_ask_ms_, next_punch_ms_, punch_until_ms_});
  if (state_ == State::Carrying) return std::min(next_ask_ms_, carry_until_ms_);
  return next_ask_ms_;
}

}  // namespace knl::watch
