// A session's transport over the game's own datagram link, for a room whose
// member is a page: the page's over its WebSocket to the relay, with the
// room's meeting inside (a RelayedLink); the desktop's over the UDP socket its
// rendezvous opened, to the relay, once the meeting is over (a bare link).
// Free of sockets and ENet: datagrams go out through the link's Output and
// come in from a DatagramSource, on the clock it is handed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/clock.h"
#include "net/datagram_link.h"
#include "net/relayed_link.h"
#include "net/transport.h"

namespace knl::net {

// Where the datagrams for this side come from.
class DatagramSource {
 public:
  virtual ~DatagramSource() = default;
  // The oldest datagram that has arrived, waiting up to `wait_ms` for one if
  // the source can wait (the desktop's socket; the page's never waits).
  virtual bool Receive(int wait_ms, std::vector<std::uint8_t>* datagram) = 0;
  // Nothing more will come: the page's socket closed.
  virtual bool Closed() const { return false; }
  // The socket to wait on, or -1 for a source that never waits.
  virtual int Descriptor() const { return -1; }
  // This side's UDP port, 0 where there is none.
  virtual std::uint16_t Port() const { return 0; }
};

class DatagramTransport final : public Transport {
 public:
  // Over a link of its own, with `id` as this side's random number: Listen
  // and Connect start the link's hand-shake with whoever the Output reaches.
  DatagramTransport(DatagramLink::Output& out, std::uint64_t id, DatagramSource& source, const Clock& clock);
  // Over a page's relayed link: Listen (the room's creator) or Connect (its
  // guest) start the meeting unless it started already; the link follows.
  DatagramTransport(RelayedLink& relayed, DatagramSource& source, const Clock& clock);

  // The address and port are the Output's business: they are not used here.
  bool Listen(const std::string& bind_address, std::uint16_t port, std::string* error) override;
  std::uint16_t Port() const override { return source_.Port(); }
  bool Connect(const std::string& host, std::uint16_t port, std::string* error) override;
  bool Poll(int timeout_ms, LinkEvent* event) override;
  void Send(const std::vector<std::uint8_t>& bytes, bool reliable) override;
  // A source that waits gets up to `linger_ms` for what was sent reliably to
  // be acknowledged; one that never waits says goodbye at once.
  void Close(CloseReason reason, int linger_ms = 200) override;
  bool Connected() const override { return link_->Connected(); }
  int Descriptor() const override { return source_.Descriptor(); }

  // The meeting's failure as the player reads it, once a Closed event said so.
  const std::string& Failure() const { return failure_; }

  // The longest a wait goes before the link's resends and keep-alives are looked at.
  static constexpr int kTickMs = 50;

 private:
  void ReceiveAll(std::uint64_t now);
  void Feed(std::uint64_t now, const std::vector<std::uint8_t>& datagram);
  void Tick(std::uint64_t now);
  bool NextEvent(LinkEvent* event);
  bool StartMeeting(bool create, std::string* error);

  std::unique_ptr<DatagramLink> own_link_;
  DatagramLink* link_;
  RelayedLink* relayed_ = nullptr;
  DatagramSource& source_;
  const Clock& clock_;
  bool opened_ = false;
  bool told_closed_ = false;
  std::string failure_;
};

}  // namespace knl::net
