// A room's code: 40 random bits written as 8 characters of a 32-letter
// alphabet that leaves out the look-alikes (0 O 1 I), shown in two groups of
// four ("K7QD-M2XA") so it can be read aloud.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace knl::net {

inline constexpr int kRoomCodeBits = 40;
inline constexpr std::uint64_t kRoomCodeMask = (std::uint64_t{1} << kRoomCodeBits) - 1;

// "K7QD-M2XA": the code's low 40 bits, the first character the highest five.
std::string FormatRoomCode(std::uint64_t code);

// Reads a typed code: any case, with or without the dash, spaces around it
// ignored. False for anything that is not 8 letters of the alphabet.
bool ParseRoomCode(std::string_view text, std::uint64_t* code);

}  // namespace knl::net
