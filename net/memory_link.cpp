#include "net/memory_link.h"

#include <algorithm>
#include <cmath>

namespace knl::net {

class MemoryLinkPair::End final : public Transport {
 public:
  End(const SimClock& clock, const MemoryConditions& sends)
      : clock_(clock), c_(sends), random_(sends.link.seed) {}

  void Pair(End* other) { other_ = other; }

  bool Listen(const std::string&, std::uint16_t port, std::string*) override {
    listening_ = true;
    port_ = port == 0 ? 7770 : port;
    return true;
  }
  std::uint16_t Port() const override { return port_; }
  bool Connect(const std::string&, std::uint16_t port, std::string*) override {
    port_ = port;
    const std::uint64_t now = clock_.NowMs();
    if (!other_->listening_ || other_->connected_) {
      Push(now + 1, LinkEvent{LinkEvent::Kind::Closed, {}, CloseReason::None});
      return true;
    }
    // The host hears the request after one way; this side its answer after the round trip.
    const std::uint64_t there = now + static_cast<std::uint64_t>(c_.link.delay_ms);
    other_->connected_ = true;
    other_->Push(there, LinkEvent{LinkEvent::Kind::Connected, {}, CloseReason::None});
    connected_ = true;
    Push(there + static_cast<std::uint64_t>(other_->c_.link.delay_ms),
         LinkEvent{LinkEvent::Kind::Connected, {}, CloseReason::None});
    return true;
  }

  bool Poll(int, LinkEvent* event) override {
    *event = LinkEvent{};
    if (inbox_.empty() || inbox_.front().due > clock_.NowMs()) return false;
    std::pop_heap(inbox_.begin(), inbox_.end(), Later);
    *event = std::move(inbox_.back().event);
    inbox_.pop_back();
    return true;
  }

  void Send(const std::vector<std::uint8_t>& bytes, bool reliable) override {
    if (!connected_ || !other_->connected_) return;
    const LinkEvent e{LinkEvent::Kind::Message, bytes, CloseReason::None};
    if (reliable) {
      other_->Push(ReliableDue(), e);
      return;
    }
    const std::uint64_t now = clock_.NowMs();
    if (Silent(now) || (c_.link.loss > 0 && random_.Rnd() < c_.link.loss)) return;
    const int copies = c_.duplicate > 0 && random_.Rnd() < c_.duplicate ? 2 : 1;
    for (int i = 0; i < copies; ++i) {
      std::uint64_t due = now + Delay();
      if (c_.reorder > 0 && random_.Rnd() < c_.reorder)
        due += static_cast<std::uint64_t>(random_.Rnd() * (2 * c_.link.delay_ms + 20));
      other_->Push(due, e);
    }
  }

  void Close(CloseReason reason, int) override {
    if (connected_ && other_->connected_)
      other_->Push(ReliableDue(), LinkEvent{LinkEvent::Kind::Closed, {}, reason});
    connected_ = false;
    inbox_.clear();
  }
  bool Connected() const override { return connected_; }

  std::uint64_t NextArrival() const { return inbox_.empty() ? UINT64_MAX : inbox_.front().due; }

 private:
  struct Arrival {
    std::uint64_t due;
    std::uint64_t order;
    LinkEvent event;
  };
  static bool Later(const Arrival& a, const Arrival& b) {
    return a.due != b.due ? a.due > b.due : a.order > b.order;
  }

  void Push(std::uint64_t due, LinkEvent e) {
    if (e.kind == LinkEvent::Kind::Closed) {
      // Nothing that arrives after the goodbye is read.
      closed_at_ = std::min(closed_at_, due);
    } else if (due >= closed_at_) {
      return;
    }
    inbox_.push_back(Arrival{due, ++order_, std::move(e)});
    std::push_heap(inbox_.begin(), inbox_.end(), Later);
  }

  std::uint64_t Delay() {
    const double spread = c_.link.jitter_ms * (2.0 * random_.Rnd() - 1.0);
    return static_cast<std::uint64_t>(std::lround(std::max(0.0, c_.link.delay_ms + spread)));
  }

  bool Silent(std::uint64_t t) const {
    for (const MemoryConditions::Silence& s : c_.silences)
      if (t >= s.from_ms && t < s.to_ms) return true;
    return false;
  }

  // In order, never lost: a message lost on the way is sent again after a
  // round trip, and one sent into a silence leaves once it is over.
  std::uint64_t ReliableDue() {
    std::uint64_t sent = clock_.NowMs();
    for (const MemoryConditions::Silence& s : c_.silences)
      if (sent >= s.from_ms && sent < s.to_ms) sent = s.to_ms;
    while (c_.link.loss > 0 && random_.Rnd() < c_.link.loss) sent += 2 * c_.link.delay_ms + 30;
    const std::uint64_t due = std::max(sent + Delay(), last_reliable_);
    last_reliable_ = due;
    return due;
  }

  const SimClock& clock_;
  MemoryConditions c_;
  SplitMixRandom random_;
  End* other_ = nullptr;
  bool listening_ = false;
  bool connected_ = false;
  std::uint16_t port_ = 0;
  std::vector<Arrival> inbox_;
  std::uint64_t order_ = 0;
  std::uint64_t last_reliable_ = 0;
  std::uint64_t closed_at_ = UINT64_MAX;
};

MemoryLinkPair::MemoryLinkPair(const SimClock& clock, const MemoryConditions& host_to_guest,
                               const MemoryConditions& guest_to_host)
    : host_(std::make_unique<End>(clock, host_to_guest)),
      guest_(std::make_unique<End>(clock, guest_to_host)) {
  host_->Pair(guest_.get());
  guest_->Pair(host_.get());
}

MemoryLinkPair::~MemoryLinkPair() = default;

Transport& MemoryLinkPair::Host() {
  return *host_;
}

Transport& MemoryLinkPair::Guest() {
  return *guest_;
}

std::uint64_t MemoryLinkPair::NextArrivalMs() const {
  return std::min(host_->NextArrival(), guest_->NextArrival());
}

}  // namespace knl::net

namespace knl::net {

std::uint64_t MemoryLinkPair::NextArrivalMs(int end) const {
  return end == 0 ? host_->NextArrival() : guest_->NextArrival();
}

}  // namespace knl::net
