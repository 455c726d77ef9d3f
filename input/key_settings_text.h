// The key settings as a small text a player can also edit by hand; the
// desktop keeps it as a file, the page in the browser's storage:
//   # comment
//   1p.walk_left = Numpad4 ArrowLeft     a move's first and second key
//   2p.punch = KeyX                      (KeyboardEvent.code names)
//   1p.pad.kick = East                   a pad control
// A move the text leaves out keeps its default.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "input/key_bindings.h"

namespace knl {

// Far above what the game writes (about 1 KB), and what a reader asks for at most.
inline constexpr std::size_t kKeySettingsMaxBytes = 16 * 1024;
inline constexpr std::size_t kKeySettingsMaxLine = 200;

std::string FormatKeySettings(const KeyBindings& bindings);

// The bindings of the text, over the defaults. False for anything amiss (a
// name it does not know, a key bound twice, a NUL byte, a line or text too
// long) with *error one line: "line 3: unknown key \"Kee\"".
bool ParseKeySettings(std::string_view text, KeyBindings* bindings, std::string* error);

}  // namespace knl
