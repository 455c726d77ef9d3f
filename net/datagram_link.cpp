#include "net/datagram_link.h"

#include <cstring>

namespace knl::net {
namespace {

constexpr std::uint8_t kLinkMagic[4] = {'K', 'N', 'D', 'L'};
constexpr std::uint8_t kLinkVersion = 1;

void PutU32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void PutU64(std::uint8_t* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t GetU32(const std::uint8_t* p) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
std::uint64_t GetU64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

DatagramLink::DatagramLink(Output& out, std::uint64_t id) : out_(out), own_id_(id == 0 ? 1 : id) {}

bool DatagramLink::IsLinkDatagram(const std::uint8_t* data, std::size_t size) {
  return size >= kHeader && std::memcmp(data, kLinkMagic, 4) == 0;
}

void DatagramLink::Listen() {
  if (state_ == State::Idle) state_ = State::Listening;
}

void DatagramLink::Connect(std::uint64_t now_ms) {
  if (state_ != State::Idle) return;
  id_ = own_id_;
  state_ = State::Connecting;
  heard_ms_ = now_ms;
  connect_until_ms_ = now_ms + kConnectMs;
  next_hello_ms_ = now_ms;
  Tick(now_ms);
}

void DatagramLink::Push(Event::Kind kind, std::uint32_t reason, std::vector<std::uint8_t> bytes) {
  Event e;
  e.kind = kind;
  e.reason = reason;
  e.bytes = std::move(bytes);
  events_.push_back(std::move(e));
}

bool DatagramLink::Next(Event* event) {
  if (events_.empty()) return false;
  *event = std::move(events_.front());
  events_.pop_front();
  return true;
}

void DatagramLink::Become(State state) {
  state_ = state;
  if (state == State::Closed) unacked_.clear();
}

void DatagramLink::Emit(Kind kind, std::uint64_t id, const std::uint8_t* extra, std::size_t extra_size,
                        const std::uint8_t* payload, std::size_t payload_size) {
  std::uint8_t datagram[kHeader + 8 + kMaxPayload];
  std::memcpy(datagram, kLinkMagic, 4);
  datagram[4] = kLinkVersion;
  datagram[5] = static_cast<std::uint8_t>(kind);
  PutU64(datagram + 6, id);
  if (extra_size) std::memcpy(datagram + kHeader, extra, extra_size);
  if (payload_size) std::memcpy(datagram + kHeader + extra_size, payload, payload_size);
  out_.SendDatagram(datagram, kHeader + extra_size + payload_size);
}

void DatagramLink::SendData(std::uint64_t now_ms, std::uint32_t seq, const std::vector<std::uint8_t>& bytes) {
  std::uint8_t extra[8];
  PutU32(extra, expected_);
  PutU32(extra + 4, seq);
  Emit(Kind::Data, id_, extra, sizeof extra, bytes.data(), bytes.size());
  sent_ms_ = now_ms;
}

void DatagramLink::SendPing(std::uint64_t now_ms) {
  std::uint8_t extra[4];
  PutU32(extra, expected_);
  Emit(Kind::Ping, id_, extra, sizeof extra);
  sent_ms_ = now_ms;
}

void DatagramLink::SendBye(std::uint32_t reason, std::uint64_t id) {
  std::uint8_t extra[4];
  PutU32(extra, reason);
  // Twice: a goodbye is not acknowledged, and the other side's silence time-out covers both lost.
  for (int i = 0; i < 2; ++i) Emit(Kind::Bye, id, extra, sizeof extra);
}

void DatagramLink::Send(std::uint64_t now_ms, const std::vector<std::uint8_t>& bytes, bool reliable) {
  if (state_ != State::Connected || bytes.empty() || bytes.size() > kMaxPayload) return;
  if (!reliable) {
    SendData(now_ms, 0, bytes);
    return;
  }
  if (unacked_.size() >= kMaxUnacked) {
    // The other side acknowledges nothing: as good as gone.
    Become(State::Closed);
    Push(Event::Kind::Closed, kReasonSilent);
    return;
  }
  if (unacked_.empty()) resend_at_ms_ = now_ms + kResendMs;
  unacked_.push_back(Unacked{next_seq_, bytes});
  SendData(now_ms, next_seq_++, bytes);
}

void DatagramLink::Close(std::uint64_t now_ms, std::uint32_t reason, std::uint64_t linger_ms) {
  if (state_ == State::Connected) {
    state_ = State::Closing;
    bye_reason_ = reason;
    bye_at_ms_ = now_ms + linger_ms;
    Tick(now_ms);
    return;
  }
  if (state_ == State::Connecting) SendBye(reason, id_);
  if (state_ != State::Closing) Become(State::Closed);
  events_.clear();
}

void DatagramLink::Tick(std::uint64_t now_ms) {
  switch (state_) {
    case State::Connecting:
      if (now_ms >= connect_until_ms_) {
        Become(State::Closed);
        Push(Event::Kind::Closed, kReasonNone);
      } else if (now_ms >= next_hello_ms_) {
        Emit(Kind::Hello, id_, nullptr, 0);
        next_hello_ms_ = now_ms + kHelloEveryMs;
      }
      return;
    case State::Connected:
    case State::Closing:
      break;
    default:
      return;
  }
  if (state_ == State::Closing && (unacked_.empty() || now_ms >= bye_at_ms_)) {
    SendBye(bye_reason_, id_);
    Become(State::Closed);
    return;
  }
  if (state_ == State::Connected && now_ms >= heard_ms_ + kSilentMs) {
    Become(State::Closed);
    Push(Event::Kind::Closed, kReasonSilent);
    return;
  }
  if (!unacked_.empty() && now_ms >= resend_at_ms_) {
    // Go back to the oldest unacknowledged: the other side takes them only in order.
    std::size_t sent = 0;
    for (const Unacked& u : unacked_) {
      if (++sent > kHoldAhead) break;  // no more than the other side keeps
      SendData(now_ms, u.seq, u.bytes);
    }
    resend_at_ms_ = now_ms + kResendMs;
  }
  if (now_ms >= sent_ms_ + kKeepAliveMs) SendPing(now_ms);
}

void DatagramLink::Acknowledged(std::uint32_t ack) {
  // `ack` is the next number the other side waits for: everything below it has arrived.
  if (ack > next_seq_) return;  // acknowledges what was never sent: a forgery or a stray
  while (!unacked_.empty() && unacked_.front().seq < ack) unacked_.pop_front();
}

void DatagramLink::Receive(std::uint64_t now_ms, const std::uint8_t* data, std::size_t size) {
  if (!IsLinkDatagram(data, size) || data[4] != kLinkVersion) return;
  const auto kind = static_cast<Kind>(data[5]);
  const std::uint64_t id = GetU64(data + 6);
  const std::uint8_t* body = data + kHeader;
  const std::size_t body_size = size - kHeader;

  if (kind == Kind::Hello) {
    if (body_size != 0 || id == 0) return;
    if (state_ == State::Listening) {
      id_ = id;
      Become(State::Connected);
      heard_ms_ = now_ms;
      Push(Event::Kind::Connected);
    }
    if (state_ == State::Connected && id == id_) {
      Emit(Kind::Welcome, id_, nullptr, 0);  // again, if the first was lost
      heard_ms_ = now_ms;
      sent_ms_ = now_ms;
    } else if (id != id_ && (state_ == State::Connected || state_ == State::Closing)) {
      SendBye(kReasonFull, id);  // a second guest
    }
    return;
  }
  if (id != id_ || id == 0) return;  // another link's, or none yet
  if (state_ == State::Connecting && kind == Kind::Bye) {
    if (body_size != 4) return;
    Become(State::Closed);
    Push(Event::Kind::Closed, GetU32(body));  // refused: the host has its guest
    return;
  }
  if (state_ == State::Connecting && (kind == Kind::Welcome || kind == Kind::Data || kind == Kind::Ping)) {
    // A lost Welcome is as good as told by the host's first message.
    Become(State::Connected);
    Push(Event::Kind::Connected);
  }
  if (state_ != State::Connected && state_ != State::Closing) return;
  heard_ms_ = now_ms;
  switch (kind) {
    case Kind::Welcome:
      return;
    case Kind::Ping:
      if (body_size == 4) Acknowledged(GetU32(body));
      return;
    case Kind::Data:
      if (body_size > 8 && body_size - 8 <= kMaxPayload) OnData(now_ms, body, body_size);
      return;
    case Kind::Bye:
      if (body_size != 4) return;
      if (state_ == State::Connected) Push(Event::Kind::Closed, GetU32(body));
      Become(State::Closed);
      return;
    default:
      return;
  }
}

void DatagramLink::OnData(std::uint64_t now_ms, const std::uint8_t* body, std::size_t size) {
  Acknowledged(GetU32(body));
  const std::uint32_t seq = GetU32(body + 4);
  std::vector<std::uint8_t> payload(body + 8, body + size);
  if (seq == 0) {
    if (state_ == State::Connected) Push(Event::Kind::Message, 0, std::move(payload));
    return;
  }
  if (seq == expected_) {
    ++expected_;
    if (state_ == State::Connected) Push(Event::Kind::Message, 0, std::move(payload));
    for (auto next = early_.find(expected_); next != early_.end(); next = early_.find(expected_)) {
      if (state_ == State::Connected) Push(Event::Kind::Message, 0, std::move(next->second));
      early_.erase(next);
      ++expected_;
    }
  } else if (seq > expected_ && seq - expected_ < kHoldAhead) {
    early_.emplace(seq, std::move(payload));
  }
  // Acknowledged at once, delivered or not: a repeat means the last answer was lost.
  SendPing(now_ms);
}

}  // namespace knl::net
