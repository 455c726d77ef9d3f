#include "web/key_settings.h"

#include "web/pad_layout.h"

namespace knl::web {
namespace {

bool IsCell(int player, int move, int column) {
  return player >= 0 && player < 2 && move >= 0 && move < kMoveCount && column >= 0 && column <= 2;
}

}  // namespace

std::string KeySettingsEditor::Cell(int player, int move, int column) const {
  if (!IsCell(player, move, column)) return "";
  const Move m = static_cast<Move>(move);
  if (column == kPad) return ButtonCaption(bindings_.Button(player, m));
  return LabelOf(bindings_.Key(player, m, column));
}

std::string KeySettingsEditor::BindKey(int player, int move, int column, std::string_view code) {
  if (!IsCell(player, move, column) || column == kPad)
    return "A pad button, please: keys go in the first two columns.";
  const PhysicalKey key = PhysicalKeyNamed(code);
  if (key == 0) return "That key stays with the page (menus, F2, F3, F4); choose another.";
  const Move m = static_cast<Move>(move);
  const std::string moved = bindings_.Bind(player, m, column, key);
  return moved.empty() ? LabelOf(key) + " is " + PlaceName(player, m) : moved;
}

std::string KeySettingsEditor::BindButton(int player, int move, int standard_index) {
  PadButton button;
  if (!IsCell(player, move, kPad) || !StandardButton(standard_index, &button) || !ButtonName(button))
    return "";
  const Move m = static_cast<Move>(move);
  const std::string moved = bindings_.BindButton(player, m, button);
  return moved.empty() ? std::string(ButtonCaption(button)) + " is " + PlaceName(player, m) : moved;
}

std::string KeySettingsEditor::Preset(int n) {
  if (n == 1) {
    bindings_ = KeyBindings::Laptop();
    return "Player 1 on the arrows and J K L I.";
  }
  bindings_ = KeyBindings::Defaults();
  return "The default keys: Player 1 on the keypad.";
}

}  // namespace knl::web
