// libFuzzer target over the wire-format decoder: any bytes must either decode
// to a message that encodes back to the very same bytes, or be refused with a
// one-line reason that leaves the result alone; a decoded bout start must be
// checked before it can reach a game.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "net/packet.h"
#include "net/state_vars.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (int sender = 0; sender < 2; ++sender) {
    knl::net::Message m;
    m.kind = knl::net::Kind::Done;
    m.done.last_tick = 12345;
    std::string error;
    if (knl::net::Decode(data, size, sender, &m, &error)) {
      if (!error.empty()) std::abort();
      const std::vector<std::uint8_t> again = knl::net::Encode(m);
      if (again.size() != size || std::memcmp(again.data(), data, size) != 0) std::abort();
      if (m.kind == knl::net::Kind::Start || m.kind == knl::net::Kind::Desync) {
        knl::GameState s{};
        s.Life[0] = 9;
        const auto& vars = m.kind == knl::net::Kind::Start ? m.start.vars : m.desync.vars;
        if (!knl::net::ApplyVars(vars, &s, &error) && s.Life[0] != 9) std::abort();
      }
    } else {
      if (error.empty() || error.find('\n') != std::string::npos) std::abort();
      if (m.kind != knl::net::Kind::Done || m.done.last_tick != 12345) std::abort();
    }
  }
  return 0;
}
