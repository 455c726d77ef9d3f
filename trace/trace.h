// The trace: one JSON object per line for each match start, fight tick and
// match end. The simulator's --trace and the page's knlTrace() write it here,
// so a page's bout and a simulator's compare byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/state.h"
#include "run/key_script.h"

namespace knl::trace {

using run::KeyEvent;

// {"event":"begin","match":M,"select_ticks":K,"rand":[...],"state":STATE}
std::string BeginLine(std::int64_t match, int select_ticks, const std::vector<float>& rand,
                      const GameState& s);
// {"tick":T,"keys":[["down",CODE],...],"rand":[...],"state":STATE}
std::string TickLine(std::int64_t tick, const std::vector<KeyEvent>& keys, const std::vector<float>& rand,
                     const GameState& s);
// {"event":"end","match":M,"over":O,"message":"...","wins":[W0,W1]}
std::string EndLine(std::int64_t match, int over, const std::string& message, const GameState& s);

// {"side":"host","tick":T,"state":STATE}: one side's state for a desync report.
std::string SideStateLine(const std::string& side, std::int64_t tick, const GameState& s);

// The shortest text that reads back as v, as std::to_chars(first, last, v) writes it.
std::string NumberText(double v);

// A JSON string literal.
std::string JsonString(const std::string& text);

}  // namespace knl::trace
