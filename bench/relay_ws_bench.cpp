// The relay's WebSocket side on 127.0.0.1: the round trip of one datagram
// between two pages, and between a page and a desktop's UDP socket, each
// through the relay both ways; compare BM_LoopbackBounce's UDP figures. A page
// may send 200 messages at once and 400 a second after, so each run is short.
#include <benchmark/benchmark.h>

#include <atomic>
#include <csignal>
#include <sstream>
#include <thread>

#include "bench/relay_probe.h"
#include "relay/options.h"
#include "relay/server.h"

namespace knl::relay {
namespace {

using net::RelayKind;
using probe::Bytes;

Bytes RequestBytes(RelayKind kind, std::uint64_t code, std::uint64_t nonce) {
  net::RelayMessage m;
  m.kind = kind;
  m.code = code;
  m.nonce = nonce;
  return net::EncodeRelay(m);
}

void BM_PageBounce(benchmark::State& state) {
  const bool to_desktop = state.range(0) != 0;
  ServerOptions options;
  options.bind = "127.0.0.1";
  options.port = 0;
  options.ws_port = 0;
  options.quiet = true;
  volatile std::sig_atomic_t stop = 0;
  std::ostringstream log;
  std::atomic<std::uint16_t> port{0}, ws_port{0};
  std::thread server([&] { Serve(options, &stop, log, &port, &ws_port); });
  for (int i = 0; i < 400 && ws_port == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  {
    probe::Page page(ws_port), other_page(ws_port);
    probe::Udp desktop;
    page.Binary(RequestBytes(RelayKind::Create, 0, 1));
    net::RelayMessage waiting;
    const auto first = page.NextRelay();
    if (!first) {
      state.SkipWithError("no room");
    } else {
      waiting = *first;
      if (to_desktop) {
        desktop.Send(port, RequestBytes(RelayKind::Join, waiting.code, 2));
        desktop.NextRelay();
      } else {
        other_page.Binary(RequestBytes(RelayKind::Join, waiting.code, 2));
        other_page.NextRelay();
      }
      page.NextRelay();
      const Bytes datagram(40, 0x21);
      for (auto _ : state) {
        page.Binary(datagram);
        const bool there = to_desktop ? desktop.Next().has_value() : other_page.Next().has_value();
        if (to_desktop) {
          desktop.Send(port, datagram);
        } else {
          other_page.Binary(datagram);
        }
        if (!there || !page.Next()) {
          state.SkipWithError("a datagram was lost");
          break;
        }
      }
    }
  }
  stop = 1;
  server.join();
  state.SetLabel(to_desktop ? "page and desktop, through the relay" : "two pages, through the relay");
}
BENCHMARK(BM_PageBounce)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(150)
    ->Repetitions(5)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace
}  // namespace knl::relay
