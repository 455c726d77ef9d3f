// The relay's capacity: datagrams one core forwards among 10,000 full rooms
// (and so how many bouts it carries at the game's packet rate), the time a
// datagram through a relay on 127.0.0.1 takes beyond a direct one, and the
// memory a room takes.
#include <benchmark/benchmark.h>
#include <enet/enet.h>
#include <malloc.h>

#include <chrono>
#include <csignal>
#include <sstream>
#include <thread>
#include <vector>

#include "net/relay_protocol.h"
#include "relay/relay.h"
#include "relay/server.h"

namespace knl {
namespace {

using net::PeerAddress;
using net::RelayKind;
using net::RelayMessage;

// A bout sends about this many datagrams a second, both sides together: the
// inputs of every 70 ms tick each way, ENet's pings every 250 ms and their answers.
constexpr double kDatagramsPerBout = 50;

class NullSender final : public relay::Sender {
 public:
  void Send(const PeerAddress&, const std::uint8_t*, std::size_t size) override { bytes += size; }
  std::size_t bytes = 0;
};

RelayMessage Request(RelayKind kind, std::uint64_t code, std::uint64_t nonce) {
  RelayMessage m;
  m.kind = kind;
  m.code = code;
  m.nonce = nonce;
  return m;
}

class CodeCatcher final : public relay::Sender {
 public:
  void Send(const PeerAddress&, const std::uint8_t* data, std::size_t size) override {
    RelayMessage m;
    if (net::DecodeRelay(data, size, &m)) code = m.code;
  }
  std::uint64_t code = 0;
};

// `rooms` full rooms, their members at 10.x.y.z port 1 (creators) and 2 (guests).
std::vector<PeerAddress> FillRooms(relay::Relay& r, int rooms) {
  std::vector<PeerAddress> members;
  for (int i = 0; i < rooms; ++i) {
    const PeerAddress a{0x0A000000u + static_cast<std::uint32_t>(i), 1};
    const PeerAddress b{0x0A000000u + static_cast<std::uint32_t>(i), 2};
    CodeCatcher catcher;
    const auto create = net::EncodeRelay(Request(RelayKind::Create, 0, 1 + 2 * i));
    r.Receive(1, a, create.data(), create.size(), catcher);
    const auto join = net::EncodeRelay(Request(RelayKind::Join, catcher.code, 2 + 2 * i));
    r.Receive(1, b, join.data(), join.size(), catcher);
    members.push_back(a);
    members.push_back(b);
  }
  return members;
}

std::uint64_t Counter() {
  static std::uint64_t n = 12345;
  return n = n * 6364136223846793005ull + 1442695040888963407ull;
}

void BM_RelayForward(benchmark::State& state) {
  const int rooms = static_cast<int>(state.range(0));
  relay::RelayConfig config;
  config.max_rooms = static_cast<std::size_t>(rooms);
  config.limit_slots = 1 << 20;  // one address per room here: no bucket shared
  relay::Relay r(config, Counter);
  const std::vector<PeerAddress> members = FillRooms(r, rooms);
  if (r.Rooms() != static_cast<std::size_t>(rooms)) {
    state.SkipWithError("the rooms did not fill");
    return;
  }
  std::vector<std::uint8_t> datagram(40, 0x21);
  datagram[0] = 0;
  NullSender out;
  std::size_t at = 0;
  std::uint64_t now = 2;
  for (auto _ : state) {
    r.Receive(now, members[at], datagram.data(), datagram.size(), out);
    // Members take turns in a scattered order, as real traffic comes.
    at = (at + 7919) % members.size();
  }
  benchmark::DoNotOptimize(out.bytes);
  state.SetItemsProcessed(state.iterations());
  state.counters["bouts_per_core"] = benchmark::Counter(
      static_cast<double>(state.iterations()) / kDatagramsPerBout, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RelayForward)->Arg(10000)->Arg(100000);

void BM_RelayMemoryPerRoom(benchmark::State& state) {
  const int rooms = 10000;
  for (auto _ : state) {
    const std::size_t before = mallinfo2().uordblks;
    relay::RelayConfig config;
    config.max_rooms = rooms;
    auto r = std::make_unique<relay::Relay>(config, Counter);
    FillRooms(*r, rooms);
    const std::size_t after = mallinfo2().uordblks;
    state.counters["bytes_per_room"] = static_cast<double>(after - before) / rooms;
    state.counters["bound_per_room"] = static_cast<double>(relay::Relay::BytesPerRoom());
  }
}
BENCHMARK(BM_RelayMemoryPerRoom)->Iterations(1)->Unit(benchmark::kMillisecond);

// Two sockets on 127.0.0.1 that bounce a datagram, directly or through a relay
// running in a thread; the difference of the two is what the relay adds.
class Loopback {
 public:
  explicit Loopback(bool through_relay) {
    enet_initialize();
    ENetAddress any{};
    any.host = ENET_HOST_TO_NET_32(0x7F000001);
    a_ = Open(any);
    b_ = Open(any);
    if (!through_relay) {
      to_b_ = AddressOf(b_);
      to_a_ = AddressOf(a_);
      return;
    }
    // A free port, taken for the relay: its log is written by its own thread, so not read here.
    ENetSocket probe = Open(any);
    const std::uint16_t port = AddressOf(probe).port;
    enet_socket_destroy(probe);
    relay::ServerOptions options;
    options.port = port;
    options.bind = "127.0.0.1";
    options.quiet = true;
    server_ = std::thread([this, options] { relay::Serve(options, &stop_, log_); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ENetAddress relay{};
    relay.host = ENET_HOST_TO_NET_32(0x7F000001);
    relay.port = port;
    to_a_ = to_b_ = relay;
    Send(a_, relay, net::EncodeRelay(Request(RelayKind::Create, 0, 1)));
    RelayMessage m;
    if (!ReceiveRelay(a_, &m)) return;
    Send(b_, relay, net::EncodeRelay(Request(RelayKind::Join, m.code, 2)));
    ReceiveRelay(a_, &m);
    ReceiveRelay(b_, &m);
  }
  ~Loopback() {
    stop_ = 1;
    if (server_.joinable()) server_.join();
    enet_socket_destroy(a_);
    enet_socket_destroy(b_);
  }
  // `count` datagrams from a, all received by b.
  bool Burst(int count) {
    std::vector<std::uint8_t> datagram(40, 0x21);
    datagram[0] = 0;
    for (int i = 0; i < count; ++i) Send(a_, to_b_, datagram);
    for (int i = 0; i < count; ++i) {
      if (!Receive(b_)) return false;
    }
    return true;
  }
  // One datagram from a to b and back.
  bool Bounce() {
    std::vector<std::uint8_t> datagram(40, 0x21);
    datagram[0] = 0;
    Send(a_, to_b_, datagram);
    if (!Receive(b_)) return false;
    Send(b_, to_a_, datagram);
    return Receive(a_);
  }

 private:
  static ENetSocket Open(const ENetAddress& at) {
    ENetSocket s = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    enet_socket_bind(s, &at);
    return s;
  }
  static ENetAddress AddressOf(ENetSocket s) {
    ENetAddress a{};
    enet_socket_get_address(s, &a);
    a.host = ENET_HOST_TO_NET_32(0x7F000001);
    return a;
  }
  static void Send(ENetSocket s, const ENetAddress& to, const std::vector<std::uint8_t>& bytes) {
    ENetBuffer buffer{const_cast<std::uint8_t*>(bytes.data()), bytes.size()};
    enet_socket_send(s, &to, &buffer, 1);
  }
  static int Receive(ENetSocket s, std::uint8_t* data = nullptr, std::size_t size = 0) {
    std::uint8_t scratch[2048];
    enet_uint32 condition = ENET_SOCKET_WAIT_RECEIVE;
    if (enet_socket_wait(s, &condition, 1000) != 0 || !(condition & ENET_SOCKET_WAIT_RECEIVE)) return 0;
    ENetAddress from;
    ENetBuffer buffer{data ? data : scratch, data ? size : sizeof scratch};
    return enet_socket_receive(s, &from, &buffer, 1);
  }
  static bool ReceiveRelay(ENetSocket s, RelayMessage* m) {
    std::uint8_t data[2048];
    const int got = Receive(s, data, sizeof data);
    return got > 0 && net::DecodeRelay(data, static_cast<std::size_t>(got), m);
  }
  ENetSocket a_, b_;
  ENetAddress to_a_{}, to_b_{};
  volatile std::sig_atomic_t stop_ = 0;
  std::ostringstream log_;
  std::thread server_;
};

void BM_LoopbackBounce(benchmark::State& state) {
  Loopback loop(state.range(0) != 0);
  for (auto _ : state) {
    if (!loop.Bounce()) {
      state.SkipWithError("a datagram was lost");
      return;
    }
  }
  state.SetLabel(state.range(0) ? "through the relay (two datagrams each way)" : "direct");
}
BENCHMARK(BM_LoopbackBounce)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Datagrams through a relay in bursts, the relay's thread the bottleneck:
// its rate is what one core forwards with a system call to receive and one to
// send each; bouts_per_core divides it by a bout's datagrams a second.
void BM_RelayThroughput(benchmark::State& state) {
  Loopback loop(true);
  constexpr int kBurst = 64;
  for (auto _ : state) {
    if (!loop.Burst(kBurst)) {
      state.SkipWithError("a datagram was lost");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * kBurst);
  state.counters["bouts_per_core"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kBurst / kDatagramsPerBout, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RelayThroughput)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace knl
