// Key events for the fight ticks: read from a script file or made up by the masher.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace knl::run {

struct KeyEvent {
  std::int64_t tick;  // delivered before this fight tick, counted from 1 over the run
  bool down;
  int code;  // Windows virtual-key code
};

// A script is a few lines per tick; anything larger than this is not one.
// The simulator and the page read scripts up to this size alike.
inline constexpr std::size_t kMaxKeyScriptBytes = std::size_t{64} << 20;

// Reads lines "T down CODE" or "T up CODE"; blank lines and lines starting
// with # are skipped. Events are ordered by tick, keeping the file's order
// within a tick. On a bad line or a text past kMaxKeyScriptBytes returns
// false and *error names the script (and the line).
bool ParseKeyScript(std::string_view text, const std::string& name, std::vector<KeyEvent>* events,
                    std::string* error);
bool LoadKeyScript(const std::string& file, std::vector<KeyEvent>* events, std::string* error);

}  // namespace knl::run
