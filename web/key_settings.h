// The page's "ｷｰ設定" dialog without the browser: the script shows its cells
// and notes, and hands it the keys (by KeyboardEvent.code) and the pads'
// "standard" buttons pressed while a cell waits. It edits a copy; the page
// takes it on OK.
#pragma once

#include <string>
#include <string_view>

#include "input/key_bindings.h"

namespace knl::web {

class KeySettingsEditor {
 public:
  enum Column { kFirstKey, kSecondKey, kPad };

  void Begin(const KeyBindings& bindings) { bindings_ = bindings; }
  const KeyBindings& Bindings() const { return bindings_; }

  // What a cell shows: "keypad 4", "J", "South button"; "" for a bad cell.
  std::string Cell(int player, int move, int column) const;
  // Binds the key to the cell; the note to show ("J is Player 1's walk left",
  // or where the key came from).
  std::string BindKey(int player, int move, int column, std::string_view code);
  // Binds a standard button of that player's pad; "" when it is no move's
  // control (Start, the shoulders...), and nothing changes.
  std::string BindButton(int player, int move, int standard_index);
  // 0: the defaults, 1: the laptop preset; the note to show.
  std::string Preset(int n);

 private:
  KeyBindings bindings_ = KeyBindings::Defaults();
};

}  // namespace knl::web
