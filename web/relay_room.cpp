#include "web/relay_room.h"

#include <vector>

namespace knl::web {

RelayRoom::RelayRoom(std::unique_ptr<Pipe> pipe, bool create, std::uint64_t code, std::uint64_t nonce,
                     const std::string& relay)
    : pipe_(std::move(pipe)), link_(*pipe_, create, code, nonce, relay) {}

void RelayRoom::Step(std::uint64_t now_ms) {
  if (!failure_.empty()) return;
  if (pipe_->state() == Pipe::State::Closed) {
    failure_ = pipe_->Failure();
    return;
  }
  if (pipe_->state() == Pipe::State::Connecting) return;
  if (!started_) {
    started_ = true;
    link_.Start(now_ms);
  }
  std::vector<std::uint8_t> datagram;
  while (pipe_->Receive(0, &datagram)) link_.Receive(now_ms, datagram.data(), datagram.size());
  link_.Tick(now_ms);
  if (link_.state() == net::RelayedLink::State::Closed) {
    failure_ = link_.Failure().empty() ? "the other player left" : link_.Failure();
  }
}

RelayRoom::State RelayRoom::state() const {
  if (!failure_.empty()) return State::Closed;
  if (!started_) return State::Opening;
  switch (link_.state()) {
    case net::RelayedLink::State::Meeting:
      return Creator() && Code() != 0 ? State::Waiting : State::Asking;
    case net::RelayedLink::State::Linking:
      return State::Linking;
    case net::RelayedLink::State::Connected:
      return State::Connected;
    case net::RelayedLink::State::Closed:
      break;
  }
  return State::Closed;
}

}  // namespace knl::web
