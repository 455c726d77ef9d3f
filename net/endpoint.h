// Where a side of online play listens or connects, as the command lines of
// the game and the simulator write it. Header-only and free of ENet, so the
// web page's copy of the simulator's options can read it too.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace knl::net {

inline constexpr std::uint16_t kDefaultPort = 7770;

// A host: "PORT" or "ADDRESS:PORT" (an empty address listens on every one,
// port 0 takes any free one). A guest: "HOST" on the default port, or
// "HOST:PORT" with a port other than 0. False for anything else.
inline bool ParseEndpoint(std::string_view text, bool guest, std::string* address, std::uint16_t* port) {
  const auto colon = text.rfind(':');
  const bool has_port = colon != std::string_view::npos || !guest;
  const std::string_view name =
      colon == std::string_view::npos ? (guest ? text : std::string_view()) : text.substr(0, colon);
  const std::string_view number = colon == std::string_view::npos ? text : text.substr(colon + 1);
  unsigned value = kDefaultPort;
  if (has_port) {
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (number.empty() || ec != std::errc() || end != number.data() + number.size() || value > 65535)
      return false;
  }
  if (guest && (name.empty() || value == 0)) return false;
  *address = std::string(name);
  *port = static_cast<std::uint16_t>(value);
  return true;
}

}  // namespace knl::net
