// Which keys and pad buttons play each player's six moves. The shells look a
// physical key up here and hand on the game's own key code of the move it
// plays, so the game's handlers, the session and its traces see the same
// codes whatever keys the players chose.
#pragma once

#include <string>

#include "input/pad_button.h"
#include "input/physical_key.h"

namespace knl {

enum class Move { kWalkLeft, kWalkRight, kPunch, kKick, kThrow, kSpecial };
inline constexpr int kMoveCount = 6;
// Each move has a first and a second key.
inline constexpr int kKeySlots = 2;

// The game's key code of a player's move: keypad 4 (100) for Player 1's walk
// left, D (68) for Player 2's.
int GameCode(int player, Move move);
// "walk_left", as the settings file writes it.
const char* MoveName(Move move);
// "Walk left", as the dialog and the notes show it.
const char* MoveCaption(Move move);
// The pad controls a move can take, as the settings file writes them:
// "South", "East", "West", "North", "DpadLeft", "DpadRight"; nullptr otherwise.
const char* ButtonName(PadButton button);
bool ButtonNamed(const std::string& name, PadButton* button);
// "South button", "D-pad left", as the dialog shows them.
const char* ButtonCaption(PadButton button);

class KeyBindings {
 public:
  // Today's keys: Player 1 on the keypad, Player 2 on D G X C F E; the pads'
  // D-pad walks, South punches, East kicks, West throws, North is the special.
  static KeyBindings Defaults();
  // Player 1 on keys every laptop has: the arrows walk, J K L I the rest.
  static KeyBindings Laptop();

  PhysicalKey Key(int player, Move move, int slot) const {
    return keys_[player][static_cast<int>(move)][slot];
  }
  // Puts the key in that place. A key bound elsewhere moves here: its old
  // place is left empty and the result says so ("J was Player 2's punch; now
  // Player 1's kick"); "" when nothing moved.
  std::string Bind(int player, Move move, int slot, PhysicalKey key);
  void Clear(int player, Move move, int slot) { Set(player, move, slot, 0); }
  // Puts the key there and moves nothing: a reader of settings checks
  // Conflict() once all are in.
  void Set(int player, Move move, int slot, PhysicalKey key) {
    keys_[player][static_cast<int>(move)][slot] = key;
  }
  // The game's key code the key plays, or 0 when it plays nothing.
  int CodeOf(PhysicalKey key) const;

  PadButton Button(int player, Move move) const { return buttons_[player][static_cast<int>(move)]; }
  // Gives the move that pad control; the move that had it takes the move's
  // old one, so every move keeps a control. The result says what changed.
  std::string BindButton(int player, Move move, PadButton button);
  void SetButton(int player, Move move, PadButton button) {
    buttons_[player][static_cast<int>(move)] = button;
  }

  // "" when every key plays one move at most and each pad control one move;
  // otherwise what is bound twice.
  std::string Conflict() const;

  bool operator==(const KeyBindings& other) const;
  bool operator!=(const KeyBindings& other) const { return !(*this == other); }

 private:
  PhysicalKey keys_[2][kMoveCount][kKeySlots] = {};
  PadButton buttons_[2][kMoveCount] = {};
};

// "Player 1's kick", for notes and messages.
std::string PlaceName(int player, Move move);

}  // namespace knl
