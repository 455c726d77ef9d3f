#include "relay/options.h"

#include <charconv>
#include <string_view>

namespace knl::relay {

std::string ServerUsage() {
  return "usage: karstenelumdra-relay [options]\n"
         "  --port N         the UDP port to listen on (default 7771; 0: any free one)\n"
         "  --bind ADDRESS   listen on this IPv4 address only (default: every address)\n"
         "  --max-rooms N    rooms kept at once at most, 1..1000000 (default 10000)\n"
         "  --quiet          no status line per event, only start, errors and the end\n"
         "  --help           this text\n"
         "  --version        the game's version this relay belongs to\n"
         "Rooms live in memory only: a player creates one and gets its code, the other joins with it;\n"
         "the relay tells each the other's address and forwards their datagrams when no direct path\n"
         "opens. SIGINT or SIGTERM ends it.\n";
}

bool ParseServerOptions(int argc, const char* const* argv, ServerOptions* options, std::string* error) {
  ServerOptions o;
  for (int i = 0; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::string_view value;
    bool has_value = false;
    if (const auto eq = arg.find('='); arg.substr(0, 2) == "--" && eq != std::string_view::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      has_value = true;
    }
    const bool takes_value = arg == "--port" || arg == "--max-rooms" || arg == "--bind";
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
