#include "net/relayed_link.h"

namespace knl::net {

RelayedLink::RelayedLink(DatagramLink::Output& out, bool create, std::uint64_t code, std::uint64_t nonce,
                         const std::string& relay_name)
    : room_(out, create, code, nonce, relay_name), link_(out, nonce) {}

void RelayedLink::Start(std::uint64_t now_ms) {
  if (started_) return;
  started_ = true;
  // The creator listens from the start: its guest's hand-shake may come before the relay's word.
  if (room_.creator()) link_.Listen();
  room_.Start(now_ms);
}

void RelayedLink::Receive(std::uint64_t now_ms, const std::uint8_t* data, std::size_t size) {
  if (IsRelayDatagram(data, size)) {
    room_.Receive(now_ms, data, size);
  } else {
    link_.Receive(now_ms, data, size);
  }
}

void RelayedLink::Tick(std::uint64_t now_ms) {
  if (!link_.Connected() && !link_.Finished()) room_.Tick(now_ms);
  if (room_.state() == RoomClient::State::Failed && failure_.empty() && !link_.Connected()) {
    failure_ = room_.Failure();
  }
  if (!room_.creator() && room_.state() == RoomClient::State::Done && !connecting_) {
    connecting_ = true;
    link_.Connect(now_ms);
  }
  const bool was_connected = link_.Connected();
  link_.Tick(now_ms);
  if (link_.Finished() && !was_connected && failure_.empty() && !link_closed_) {
    link_closed_ = true;
    failure_ = "the other player did not answer through the relay";
  }
}

RelayedLink::State RelayedLink::state() const {
  if (link_.Connected()) return State::Connected;
  if (link_.Finished() || (room_.state() == RoomClient::State::Failed)) return State::Closed;
  if (room_.state() == RoomClient::State::Done) return State::Linking;
  return State::Meeting;
}

}  // namespace knl::net
