// Key events for the fight ticks: read from a script file or made up by the masher.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace knl::sim {

struct KeyEvent {
  std::int64_t tick;  // delivered before this fight tick, counted from 1 over the run
  bool down;
  int code;  // Windows virtual-key code
};

// Reads lines "T down CODE" or "T up CODE"; blank lines and lines starting
// with # are skipped. Events are ordered by tick, keeping the file's order
// within a tick. On a bad line returns false and *error names it.
bool ParseKeyScript(std::string_view text, const std::string& name, std::vector<KeyEvent>* events,
                    std::string* error);
bool LoadKeyScript(const std::string& file, std::vector<KeyEvent>* events, std::string* error);

}  // namespace knl::sim
