// A page's end of a room, for the tests: the probe's WebSocket client to the
// relay as the page's one socket, its relayed link, and the session transport
// over them, as the page has them.
#pragma once

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "bench/relay_probe.h"
#include "net/clock.h"
#include "net/datagram_transport.h"
#include "net/relayed_link.h"

namespace knl::test {

// The relay's WebSocket port, each binary message a datagram.
class PageSocket final : public net::DatagramLink::Output, public net::DatagramSource {
 public:
  explicit PageSocket(std::uint16_t ws_port) : ws_(ws_port) {}
  bool open() const { return ws_.open(); }
  void SendDatagram(const std::uint8_t* data, std::size_t size) override {
    ws_.Binary(relay::probe::Bytes(data, data + size));
  }
  // A page never waits on its socket; this one looks for a millisecond.
  bool Receive(int, std::vector<std::uint8_t>* datagram) override {
    auto got = ws_.Next(1);
    if (!got) return false;
    *datagram = std::move(*got);
    return true;
  }
  bool Closed() const override { return ws_.closed(); }

 private:
  relay::probe::Page ws_;
};

// The creator makes a room; the guest joins `code`.
struct PageEnd {
  PageEnd(std::uint16_t ws_port, bool create, std::uint64_t code)
      : socket(ws_port),
        relayed(socket, create, code, std::random_device{}() | 1u, "127.0.0.1"),
        transport(relayed, socket, clock) {}
  PageSocket socket;
  net::RelayedLink relayed;
  net::WallClock clock;
  net::DatagramTransport transport;
};

}  // namespace knl::test
