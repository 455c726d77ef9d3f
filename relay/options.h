// The relay's command line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace knl::relay {

struct ServerOptions {
  std::string bind;  // "" for every address of this machine
  std::uint16_t port = 7771;
  std::size_t max_rooms = 10000;
  bool quiet = false;
  // The WebSocket port for pages: -1 for none (the command line's default is
  // 7772), 0 for any free one.
  int ws_port = -1;
  bool ws_behind_proxy = false;
  std::string ws_bind;                  // "" for the same as `bind`
  int ws_idle_seconds = 60;             // a page silent this long is dropped
  std::size_t ws_max_per_address = 64;  // pages at once from one address
  bool help = false;
  bool version = false;
};

std::string ServerUsage();
bool ParseServerOptions(int argc, const char* const* argv, ServerOptions* options, std::string* error);

}  // namespace knl::relay
