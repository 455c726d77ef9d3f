// A room's code: 40 random bits written as 8 characters of a 32-letter
// alphabet that leaves out the look-alikes (0 O 1 I), shown in two groups of
// four ("K7QD-M2XA") so it can be read aloud; and the relay's address as the
// command lines write it. Header-only and free of ENet, so the web page's copy
// of the simulator's options can read them too.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "net/endpoint.h"

namespace knl::net {

inline constexpr int kRoomCodeBits = 40;
inline constexpr std::uint64_t kRoomCodeMask = (std::uint64_t{1} << kRoomCodeBits) - 1;
inline constexpr std::uint16_t kDefaultRelayPort = 7771;
inline constexpr char kRoomAlphabet[] = "23456789ABCDEFGHJKLMNPQRSTUVWXYZ";

// "K7QD-M2XA": the code's low 40 bits, the first character the highest five.
inline std::string FormatRoomCode(std::uint64_t code) {
  std::string text;
  for (int i = 0; i < 8; ++i) {
    if (i == 4) text += '-';
    text += kRoomAlphabet[(code >> (5 * (7 - i))) & 31];
  }
  return text;
}

// Reads a typed code: any case, with or without the dash after the fourth
// letter, spaces around it ignored. False for anything else.
inline bool ParseRoomCode(std::string_view text, std::uint64_t* code) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  const bool dashed = text.size() == 9 && text[4] == '-';
  if (text.size() != 8 && !dashed) return false;
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (dashed && i == 4) continue;
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    int v = -1;
    for (int k = 0; k < 32; ++k) {
      if (kRoomAlphabet[k] == c) v = k;
    }
    if (v < 0) return false;
    value = (value << 5) | static_cast<std::uint64_t>(v);
  }
  *code = value;
  return true;
}

// A relay: "HOST" on the default port or "HOST:PORT"; false for anything else.
inline bool ParseRelay(std::string_view text, std::string* host, std::uint16_t* port) {
  std::string ignored;  // each caller names its own option in its message
  if (text.find(':') != std::string_view::npos) return ParseEndpoint(text, true, host, port, &ignored);
  if (text.empty()) return false;
  *host = std::string(text);
  *port = kDefaultRelayPort;
  return true;
}

}  // namespace knl::net
