#include "net/datagram_transport.h"

#include <algorithm>

namespace knl::net {
namespace {

CloseReason ReasonOf(std::uint32_t reason) {
  return reason <= static_cast<std::uint32_t>(CloseReason::Protocol) ? static_cast<CloseReason>(reason)
                                                                     : CloseReason::None;
}

}  // namespace

DatagramTransport::DatagramTransport(DatagramLink::Output& out, std::uint64_t id, DatagramSource& source,
                                     const Clock& clock)
    : own_link_(std::make_unique<DatagramLink>(out, id)),
      link_(own_link_.get()),
      source_(source),
      clock_(clock) {}

DatagramTransport::DatagramTransport(RelayedLink& relayed, DatagramSource& source, const Clock& clock)
    : link_(&relayed.Link()), relayed_(&relayed), source_(source), clock_(clock) {}

bool DatagramTransport::StartMeeting(bool create, std::string* error) {
  if (opened_) {
    *error = "the link is open already";
    return false;
  }
  if (relayed_ && relayed_->Creator() != create) {
    *error = create ? "this side joined the room: it connects" : "this side made the room: it listens";
    return false;
  }
  opened_ = true;
  const std::uint64_t now = clock_.NowMs();
  if (relayed_) {
    relayed_->Start(now);
  } else if (create) {
    link_->Listen();
  } else {
    link_->Connect(now);
  }
  return true;
}

bool DatagramTransport::Listen(const std::string&, std::uint16_t, std::string* error) {
  return StartMeeting(true, error);
}

bool DatagramTransport::Connect(const std::string&, std::uint16_t, std::string* error) {
  return StartMeeting(false, error);
}

void DatagramTransport::Feed(std::uint64_t now, const std::vector<std::uint8_t>& datagram) {
  if (relayed_) {
    relayed_->Receive(now, datagram.data(), datagram.size());
  } else {
    link_->Receive(now, datagram.data(), datagram.size());
  }
}

void DatagramTransport::ReceiveAll(std::uint64_t now) {
  // Bounded: a flood is read on the next poll, and the ticks still get their turn.
  std::vector<std::uint8_t> datagram;
  for (int i = 0; i < 256 && source_.Receive(0, &datagram); ++i) Feed(now, datagram);
}

void DatagramTransport::Tick(std::uint64_t now) {
  if (relayed_) {
    relayed_->Tick(now);
  } else {
    link_->Tick(now);
  }
}

bool DatagramTransport::NextEvent(LinkEvent* event) {
  if (told_closed_) return false;
  DatagramLink::Event e;
  if (link_->Next(&e)) {
    *event = LinkEvent{};
    switch (e.kind) {
      case DatagramLink::Event::Kind::Connected:
        event->kind = LinkEvent::Kind::Connected;
        break;
      case DatagramLink::Event::Kind::Message:
        event->kind = LinkEvent::Kind::Message;
        event->bytes = std::move(e.bytes);
        break;
      case DatagramLink::Event::Kind::Closed:
        event->kind = LinkEvent::Kind::Closed;
        event->reason = ReasonOf(e.reason);
        told_closed_ = true;
        if (relayed_) failure_ = relayed_->Failure();
        break;
      case DatagramLink::Event::Kind::None:
        return false;
    }
    return true;
  }
  // What ends the way without a word of the link's: the meeting failed, or the page's socket closed.
  const bool meeting_failed = relayed_ && relayed_->state() == RelayedLink::State::Closed &&
                              !relayed_->Failure().empty() && !link_->Connected();
  if (!opened_ || (!meeting_failed && !source_.Closed())) return false;
  failure_ = meeting_failed ? relayed_->Failure() : "the connection to the relay closed";
  told_closed_ = true;
  *event = LinkEvent{};
  event->kind = LinkEvent::Kind::Closed;
  return true;
}

bool DatagramTransport::Poll(int timeout_ms, LinkEvent* event) {
  std::uint64_t now = clock_.NowMs();
  const std::uint64_t end = now + static_cast<std::uint64_t>(std::max(0, timeout_ms));
  for (;;) {
    ReceiveAll(now);
    Tick(now);
    if (NextEvent(event)) return true;
    if (now >= end || source_.Closed()) return false;
    std::vector<std::uint8_t> datagram;
    const bool got =
        source_.Receive(static_cast<int>(std::min<std::uint64_t>(end - now, kTickMs)), &datagram);
    const std::uint64_t later = clock_.NowMs();
    if (got) Feed(later, datagram);
    // A source that does not wait, on a clock that does not move: what has arrived is all there is.
    if (!got && later == now) return false;
    now = later;
  }
}

void DatagramTransport::Send(const std::vector<std::uint8_t>& bytes, bool reliable) {
  link_->Send(clock_.NowMs(), bytes, reliable);
}

void DatagramTransport::Close(CloseReason reason, int linger_ms) {
  std::uint64_t now = clock_.NowMs();
  const bool waits = source_.Descriptor() >= 0 && !source_.Closed();
  const std::uint64_t linger = waits ? static_cast<std::uint64_t>(std::max(0, linger_ms)) : 0;
  link_->Close(now, static_cast<std::uint32_t>(reason), linger);
  told_closed_ = true;
  const std::uint64_t end = now + linger;
  std::vector<std::uint8_t> datagram;
  while (!link_->Finished() && now < end) {
    const bool got =
        source_.Receive(static_cast<int>(std::min<std::uint64_t>(end - now, kTickMs)), &datagram);
    const std::uint64_t later = clock_.NowMs();
    if (got) link_->Receive(later, datagram.data(), datagram.size());
    if (!got && later == now) break;
    now = later;
    link_->Tick(now);
  }
  // Whatever was not acknowledged by now goes unanswered: the goodbye goes all the same.
  if (!link_->Finished()) link_->Tick(std::max(end, now));
}

}  // namespace knl::net
