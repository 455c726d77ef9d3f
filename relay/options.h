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
  bool help = false;
  bool version = false;
};

std::string ServerUsage();
bool ParseServerOptions(int argc, const char* const* argv, ServerOptions* options, std::string* error);

}  // namespace knl::relay
