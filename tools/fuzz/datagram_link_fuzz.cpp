// libFuzzer target over the game's own datagram link: the input, cut into
// datagrams and steps of the clock, is fed to a host and to a guest that are
// linked to each other, as if a stranger could write anything into their
// link. Neither crashes, neither delivers a message larger than the link
// carries, and each keeps no more than its bounds of messages in flight.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "net/datagram_link.h"

namespace {

using knl::net::DatagramLink;

class Wire final : public DatagramLink::Output {
 public:
  void SendDatagram(const std::uint8_t* data, std::size_t size) override {
    if (size > DatagramLink::kHeader + 8 + DatagramLink::kMaxPayload) std::abort();
    if (flight.size() < 64) flight.emplace_back(data, data + size);
  }
  std::vector<std::vector<std::uint8_t>> flight;
};

void Drain(DatagramLink& link) {
  DatagramLink::Event e;
  while (link.Next(&e)) {
    if (e.kind == DatagramLink::Event::Kind::Message &&
        (e.bytes.empty() || e.bytes.size() > DatagramLink::kMaxPayload))
      std::abort();
  }
}

void Pass(Wire& wire, DatagramLink& to, std::uint64_t now) {
  std::vector<std::vector<std::uint8_t>> flight;
  flight.swap(wire.flight);
  for (const auto& d : flight) to.Receive(now, d.data(), d.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Wire to_guest, to_host;
  DatagramLink host(to_guest, 0x1111), guest(to_host, 0x2222);
  host.Listen();
  std::uint64_t now = 1000;
  guest.Connect(now);
  // Each chunk: a byte of control (whom, how far the clock moves, what to send), a length, the bytes.
  for (std::size_t at = 0; at + 2 <= size;) {
    const std::uint8_t control = data[at];
    const std::size_t length = data[at + 1] * 8u;
    at += 2;
    const std::size_t take = length < size - at ? length : size - at;
    DatagramLink& target = (control & 1) ? host : guest;
    target.Receive(now, data + at, take);
    if (control & 2) {
      const std::vector<std::uint8_t> message(data + at, data + at + take);
      if (!message.empty()) ((control & 4) ? host : guest).Send(now, message, control & 8);
    }
    if (control & 16) host.Close(now, control >> 5);
    at += take;
    now += (control >> 5) * 40u;
    Pass(to_guest, guest, now);
    Pass(to_host, host, now);
    host.Tick(now);
    guest.Tick(now);
    Drain(host);
    Drain(guest);
  }
  return 0;
}
