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

// The text as it may be printed on one line: bytes outside printable ASCII
// become \xNN.
inline std::string PrintableEndpoint(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && c != '\\') {
      out += c;
    } else {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}

// An IPv6 address, bare ("::1", two colons or more) or bracketed ("[::1]",
// "[::1]:7770").
inline bool LooksLikeIpv6(std::string_view text) {
  const auto first = text.find(':');
  return (!text.empty() && text[0] == '[') ||
         (first != std::string_view::npos && text.find(':', first + 1) != std::string_view::npos);
}

// A host (`guest` false, the --host option): "PORT" or "ADDRESS:PORT" (an
// empty address listens on every one, port 0 takes any free one). A guest
// (--join): "HOST" on the default port, or "HOST:PORT" with a port other than
// 0. On anything else false, with a one-line reason naming the option in
// *error. The network library speaks IPv4 only, so IPv6 is refused as such.
inline bool ParseEndpoint(std::string_view text, bool guest, std::string* address, std::uint16_t* port,
                          std::string* error) {
  const std::string option = guest ? "--join" : "--host";
  if (LooksLikeIpv6(text)) {
    *error = option + ": \"" + PrintableEndpoint(text) +
             "\" is an IPv6 address; online play runs over IPv4 only (use an IPv4 address or a host name)";
    return false;
  }
  const auto colon = text.rfind(':');
  const bool has_port = colon != std::string_view::npos || !guest;
  const std::string_view name =
      colon == std::string_view::npos ? (guest ? text : std::string_view()) : text.substr(0, colon);
  const std::string_view number = colon == std::string_view::npos ? text : text.substr(colon + 1);
  unsigned value = kDefaultPort;
  bool ok = true;
  if (has_port) {
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    ok = !number.empty() && ec == std::errc() && end == number.data() + number.size() && value <= 65535;
  }
  if (guest && (name.empty() || value == 0)) ok = false;
  if (!ok) {
    *error = option + (guest ? " wants HOST or HOST:PORT" : " wants PORT or ADDRESS:PORT") + ", not \"" +
             PrintableEndpoint(text) + "\"";
    return false;
  }
  *address = std::string(name);
  *port = static_cast<std::uint16_t>(value);
  return true;
}

}  // namespace knl::net
