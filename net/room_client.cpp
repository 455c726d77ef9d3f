#include "net/room_client.h"

#include <vector>

namespace knl::net {

RoomClient::RoomClient(DatagramLink::Output& out, bool create, std::uint64_t code, std::uint64_t nonce,
                       std::string relay_name)
    : out_(out),
      create_(create),
      code_(create ? 0 : code),
      nonce_(nonce == 0 ? 1 : nonce),
      relay_name_(std::move(relay_name)) {}

void RoomClient::Start(std::uint64_t now_ms) {
  heard_ms_ = now_ms;
  next_send_ms_ = now_ms;
  Tick(now_ms);
}

void RoomClient::SendRequest(RelayKind kind) {
  RelayMessage m;
  m.kind = kind;
  m.code = code_;
  m.nonce = nonce_;
  const std::vector<std::uint8_t> bytes = EncodeRelay(m);
  out_.SendDatagram(bytes.data(), bytes.size());
}

void RoomClient::Tick(std::uint64_t now_ms) {
  if (state_ == State::Done || state_ == State::Failed) return;
  if (now_ms > heard_ms_ + kAskMs) {
    Fail(state_ == State::Asking ? "the relay at " + relay_name_ + " does not answer"
                                 : "the relay stopped answering");
    return;
  }
  if (now_ms < next_send_ms_) return;
  if (state_ == State::Asking) {
    SendRequest(create_ ? RelayKind::Create : RelayKind::Join);
    next_send_ms_ = now_ms + kResendMs;
  } else {
    SendRequest(RelayKind::Stay);
    next_send_ms_ = now_ms + kStayMs;
  }
}

void RoomClient::Receive(std::uint64_t now_ms, const std::uint8_t* data, std::size_t size) {
  RelayMessage m;
  if (state_ == State::Done || state_ == State::Failed || !DecodeRelay(data, size, &m)) return;
  if (m.code != code_ && !(create_ && state_ == State::Asking)) return;  // another room's
  switch (m.kind) {
    case RelayKind::Waiting:
      if (!create_) return;
      heard_ms_ = now_ms;
      if (state_ == State::Asking) {
        code_ = m.code;
        state_ = State::Waiting;
        next_send_ms_ = now_ms + kStayMs;
      }
      return;
    case RelayKind::Peer:
      if (m.other_nonce == 0 || m.other_nonce == nonce_ || (create_ && state_ == State::Asking)) return;
      heard_ms_ = now_ms;
      state_ = State::Done;
      return;
    case RelayKind::Refused:
      heard_ms_ = now_ms;
      Fail(RefusedText(m.why));
      return;
    default:
      return;
  }
}

void RoomClient::Leave() {
  if (code_ == 0) return;
  for (int i = 0; i < 2; ++i) SendRequest(RelayKind::Leave);
}

void RoomClient::Fail(const std::string& why) {
  state_ = State::Failed;
  failure_ = why;
  Leave();
}

}  // namespace knl::net
