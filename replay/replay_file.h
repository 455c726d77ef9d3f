// The replay file (.knlr): a small binary file, little-endian, laid out as
//   "KNLR", format version (1 byte), the file's length (4 bytes),
//   the header (game version, fighters, computer setting, seed, selection
//   ticks, bout, first tick, generator, the game's variables, the stage's and
//   the sheet's checksums), the bout's length in ticks, the key events
//   (delta-coded ticks, varints), the final state's checksum, and a checksum
//   of all the bytes before it (4 bytes).
// Every field is checked on reading; a file that fails gets one line saying why.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "replay/replay.h"

namespace knl::replay {

inline constexpr std::uint8_t kFormatVersion = 1;
// Hours of ticks with a key event in most of them stay below these.
inline constexpr std::size_t kMaxFileBytes = std::size_t{4} << 20;
inline constexpr std::uint32_t kMaxTicks = 10000000;
inline constexpr std::uint32_t kMaxEvents = 1u << 20;
// Every key of both key sets, pressed and released with the keyboard repeating, fits in one tick.
inline constexpr int kMaxEventsPerTick = 128;

std::vector<std::uint8_t> Encode(const Replay& replay);
// On failure returns false, leaves *replay alone and puts one line in *error.
bool Decode(const std::uint8_t* data, std::size_t size, Replay* replay, std::string* error);

// Reading and writing a file; errors are one line that starts with the file's name.
bool LoadReplay(const std::string& file, Replay* replay, std::string* error);
bool SaveReplay(const std::string& file, const Replay& replay, std::string* error);

// A file name with its control characters shown as '?', for one-line messages.
std::string Shown(const std::string& file);

}  // namespace knl::replay
