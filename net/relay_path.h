// The desktop's way to a room-mate that is a page: a page speaks no ENet and
// has no address to punch, so once the rendezvous is over this side plays
// through the relay on the very UDP socket the rendezvous opened (the relay
// knows it by that socket's address), over the game's own datagram link.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "net/clock.h"
#include "net/datagram_transport.h"
#include "net/link.h"
#include "net/relay_protocol.h"

namespace knl::net {

// A rendezvous's socket used bare: datagrams to the relay, and from the relay
// only (anything from elsewhere is dropped).
class RelaySocket final : public DatagramLink::Output, public DatagramSource {
 public:
  // Takes over the handover's host, and with it its socket.
  RelaySocket(LinkHandover& handover, const PeerAddress& relay);
  ~RelaySocket() override;
  RelaySocket(const RelaySocket&) = delete;
  RelaySocket& operator=(const RelaySocket&) = delete;

  void SendDatagram(const std::uint8_t* data, std::size_t size) override;
  bool Receive(int wait_ms, std::vector<std::uint8_t>* datagram) override;
  int Descriptor() const override;
  std::uint16_t Port() const override;

 private:
  ENetHost* host_;
  PeerAddress relay_;
};

// The session's transport on it: the datagram link with the link emulator on
// what this side sends, on the wall clock.
class RelayPathTransport final : public Transport {
 public:
  // Takes over the handover's host; `id` is this side's random number for the link.
  RelayPathTransport(LinkHandover& handover, const PeerAddress& relay, std::uint64_t id,
                     const LinkConditions& conditions, std::uint64_t hello_wait_ms = kHelloWaitMs);

  // The page met in the room sends its hand-shake at once: without one
  // within the hello wait the link closes, as a rendezvous gives up on a guest.
  bool Listen(const std::string& bind_address, std::uint16_t port, std::string* error) override;
  std::uint16_t Port() const override { return link_.Port(); }
  bool Connect(const std::string& host, std::uint16_t port, std::string* error) override {
    return link_.Connect(host, port, error);
  }
  bool Poll(int timeout_ms, LinkEvent* event) override;
  void Send(const std::vector<std::uint8_t>& bytes, bool reliable) override;
  void Close(CloseReason reason, int linger_ms = 200) override;
  bool Connected() const override { return link_.Connected(); }
  int Descriptor() const override { return link_.Descriptor(); }

  static constexpr std::uint64_t kHelloWaitMs = 10000;

 private:
  void SendDue();

  RelaySocket socket_;
  WallClock clock_;
  DatagramTransport link_;
  LinkEmulator emulator_;
  std::uint64_t hello_wait_ms_;
  std::uint64_t hello_until_ms_ = 0;  // listening: when to give up on the page's hand-shake
};

}  // namespace knl::net
