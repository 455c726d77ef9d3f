// libFuzzer target over the relay's message decoder and its rooms: any bytes
// either decode to a message that encodes back to the very same bytes or are
// refused leaving the result alone; fed to a relay from a few addresses, as
// datagrams cut from the input, they never crash it, never make it answer
// more bytes than it was sent, and never keep more rooms than it may. The
// same datagrams reach a room's spectators' port and a spectator meeting it
// (one of the senders is their relay): each answers at most one datagram, no
// larger than a request.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "net/relay_protocol.h"
#include "relay/relay.h"
#include "watch/room_meeting.h"

namespace {

class Counter final : public knl::relay::Sender {
 public:
  void Send(const knl::net::PeerAddress&, const std::uint8_t*, std::size_t size) override { bytes += size; }
  std::size_t bytes = 0;
};

class Outbox final : public knl::watch::Outbox {
 public:
  void Send(const knl::net::PeerAddress&, const std::vector<std::uint8_t>& bytes) override {
    ++sent;
    largest = std::max(largest, bytes.size());
  }
  int sent = 0;
  std::size_t largest = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  knl::net::RelayMessage m;
  m.code = 777;
  if (knl::net::DecodeRelay(data, size, &m)) {
    const std::vector<std::uint8_t> again = knl::net::EncodeRelay(m);
    if (again.size() != size || std::memcmp(again.data(), data, size) != 0) std::abort();
  } else if (m.code != 777) {
    std::abort();
  }

  knl::relay::RelayConfig config;
  config.max_rooms = 4;
  config.limit_slots = 8;
  std::uint64_t seed = 1;
  knl::relay::Relay relay(config,
                          [&seed] { return seed = seed * 6364136223846793005ull + 1442695040888963407ull; });
  const knl::net::PeerAddress meeting_relay{0xC6120000u, 1};
  knl::watch::FeedRoom feed(meeting_relay, 777, 11, knl::net::PeerAddress{0x0A000002, 7000}, 77);
  knl::watch::RoomWatch spectator(meeting_relay, "relay", 777, knl::net::PeerAddress{0x0A000003, 7000}, 33,
                                  0);
  // Each datagram: one byte picks the sender and the clock's step, one its length.
  std::uint64_t now = 0;
  for (std::size_t at = 0; at + 2 <= size;) {
    const std::uint8_t who = data[at];
    const std::size_t length = std::min<std::size_t>(data[at + 1], size - at - 2);
    at += 2;
    now += (who >> 4) * 1000u;
    const knl::net::PeerAddress from{0xC6120000u + (who & 3),
                                     static_cast<std::uint16_t>(1 + ((who >> 2) & 3))};
    Counter out;
    relay.Receive(now, from, data + at, length, out);
    for (int side = 0; side < 2; ++side) {
      Outbox answers;
      if (side == 0) {
        feed.Received(now, from, data + at, length, answers);
      } else {
        spectator.Received(now, from, data + at, length, answers);
      }
      if (answers.sent > 1 || answers.largest > knl::net::kRelayRequestSize) std::abort();
    }
    // A forward is the datagram itself; an answer goes to one member and is no larger than a request.
    if (out.bytes > 2 * std::max(length, knl::net::kRelayRequestSize)) std::abort();
    relay.Expire(now);
    if (relay.Rooms() > config.max_rooms) std::abort();
    at += length;
  }
  return 0;
}
