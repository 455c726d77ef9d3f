#include "relay/options.h"

#include <charconv>
#include <string_view>

#include "run/argument.h"

namespace knl::relay {

using run::SplitArgument;

std::string ServerUsage() {
  return "usage: karstenelumdra-relay [options]\n"
         "  --port N         the UDP port to listen on (default 7771; 0: any free one)\n"
         "  --bind ADDRESS   listen on this IPv4 address only (default: every address)\n"
         "  --max-rooms N    rooms kept at once at most, 1..1000000 (default 10000)\n"
         "  --ws-port N      the WebSocket port for pages (default 7772; 0: any free one)\n"
         "  --no-ws          no WebSocket port\n"
         "  --ws-bind ADDRESS  the WebSocket port on this address only (default: as --bind)\n"
         "  --ws-behind-proxy  pages come through a proxy on this machine: their address is the\n"
         "                   last of its X-Forwarded-For header (for the rate limits)\n"
         "  --quiet          no status line per event, only start, errors and the end\n"
         "  --help           this text\n"
         "  --version        the game's version this relay belongs to\n"
         "Rooms live in memory only: a player creates one and gets its code, the other joins with it;\n"
         "the relay tells each the other's address and forwards their datagrams when no direct path\n"
         "opens. Pages join rooms over WebSocket (ws://HOST:7772; wss:// through a TLS proxy) and\n"
         "always through the relay. SIGINT or SIGTERM ends it.\n";
}

bool ParseServerOptions(int argc, const char* const* argv, ServerOptions* options, std::string* error) {
  ServerOptions o;
  o.ws_port = 7772;
  for (int i = 0; i < argc; ++i) {
    const auto [arg, joined, has_value] = SplitArgument(argv[i]);
    std::string_view value = joined;
    const bool takes_value = arg == "--port" || arg == "--ws-port" || arg == "--max-rooms" ||
                             arg == "--bind" || arg == "--ws-bind";
    if (takes_value && !has_value) {
      if (i + 1 >= argc) {
        *error = std::string(arg) + " needs a value";
        return false;
      }
      value = argv[++i];
    } else if (!takes_value && has_value) {
      *error = std::string(arg) + " takes no value";
      return false;
    }
    unsigned long number = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
    const bool is_number =
        takes_value && !value.empty() && ec == std::errc() && end == value.data() + value.size();
    if (arg == "--port") {
      if (!is_number || number > 65535) {
        *error = "--port wants a whole number 0..65535, not \"" + std::string(value) + "\"";
        return false;
      }
      o.port = static_cast<std::uint16_t>(number);
    } else if (arg == "--ws-port") {
      if (!is_number || number > 65535) {
        *error = "--ws-port wants a whole number 0..65535, not \"" + std::string(value) + "\"";
        return false;
      }
      o.ws_port = static_cast<int>(number);
    } else if (arg == "--no-ws") {
      o.ws_port = -1;
    } else if (arg == "--ws-bind") {
      if (value.empty()) {
        *error = "--ws-bind wants an address";
        return false;
      }
      o.ws_bind = value;
    } else if (arg == "--ws-behind-proxy") {
      o.ws_behind_proxy = true;
    } else if (arg == "--max-rooms") {
      if (!is_number || number < 1 || number > 1000000) {
        *error = "--max-rooms wants a whole number 1..1000000, not \"" + std::string(value) + "\"";
        return false;
      }
      o.max_rooms = number;
    } else if (arg == "--bind") {
      if (value.empty()) {
        *error = "--bind wants an IPv4 address";
        return false;
      }
      o.bind = value;
    } else if (arg == "--quiet") {
      o.quiet = true;
    } else if (arg == "--help" || arg == "-h") {
      o.help = true;
    } else if (arg == "--version") {
      o.version = true;
    } else {
      std::string shown(arg.substr(0, 64));
      for (char& c : shown) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
      }
      *error = "unknown argument \"" + shown + "\" (see --help)";
      return false;
    }
  }
  *options = o;
  return true;
}

}  // namespace knl::relay
