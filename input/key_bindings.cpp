#include "input/key_bindings.h"

#include "engine/keyboard.h"

namespace knl {
namespace {

constexpr int kCodes[2][kMoveCount] = {
    {vk::kNumpad4, vk::kNumpad6, vk::kNumpad1, vk::kNumpad2, vk::kNumpad5, vk::kNumpad7},
    {vk::kD, vk::kG, vk::kX, vk::kC, vk::kF, vk::kE},
};
constexpr const char* kMoveNames[kMoveCount] = {"walk_left", "walk_right", "punch",
                                                "kick",      "throw",      "special"};
constexpr const char* kMoveCaptions[kMoveCount] = {"Walk left", "Walk right", "Punch",
                                                   "Kick",      "Throw",      "Special"};
constexpr const char* kDefaultKeys[2][kMoveCount] = {
    {"Numpad4", "Numpad6", "Numpad1", "Numpad2", "Numpad5", "Numpad7"},
    {"KeyD", "KeyG", "KeyX", "KeyC", "KeyF", "KeyE"},
};
// Clear of Player 2's letters on the left and of the arrows' neighbours.
constexpr const char* kLaptopKeys[kMoveCount] = {"ArrowLeft", "ArrowRight", "KeyJ", "KeyK", "KeyL", "KeyI"};
constexpr PadButton kDefaultButtons[kMoveCount] = {PadButton::kDpadLeft, PadButton::kDpadRight,
                                                   PadButton::kSouth,    PadButton::kEast,
                                                   PadButton::kWest,     PadButton::kNorth};

struct ButtonInfo {
  PadButton button;
  const char* name;
  const char* caption;
};
constexpr ButtonInfo kButtons[] = {
    {PadButton::kSouth, "South", "South button"},     {PadButton::kEast, "East", "East button"},
    {PadButton::kWest, "West", "West button"},        {PadButton::kNorth, "North", "North button"},
    {PadButton::kDpadLeft, "DpadLeft", "D-pad left"}, {PadButton::kDpadRight, "DpadRight", "D-pad right"},
};

const ButtonInfo* InfoOf(PadButton button) {
  for (const ButtonInfo& info : kButtons)
    if (info.button == button) return &info;
  return nullptr;
}

Move MoveAt(int m) {
  return static_cast<Move>(m);
}

}  // namespace

int GameCode(int player, Move move) {
  return kCodes[player][static_cast<int>(move)];
}

const char* MoveName(Move move) {
  return kMoveNames[static_cast<int>(move)];
}

const char* MoveCaption(Move move) {
  return kMoveCaptions[static_cast<int>(move)];
}

const char* ButtonName(PadButton button) {
  const ButtonInfo* info = InfoOf(button);
  return info ? info->name : nullptr;
}

bool ButtonNamed(const std::string& name, PadButton* button) {
  for (const ButtonInfo& info : kButtons) {
    if (name == info.name) {
      *button = info.button;
      return true;
    }
  }
  return false;
}

const char* ButtonCaption(PadButton button) {
  const ButtonInfo* info = InfoOf(button);
  return info ? info->caption : "";
}

std::string PlaceName(int player, Move move) {
  std::string caption = MoveCaption(move);
  caption[0] = static_cast<char>(caption[0] - 'A' + 'a');
  return "Player " + std::to_string(player + 1) + "'s " + caption;
}

KeyBindings KeyBindings::Defaults() {
  KeyBindings b;
  for (int p = 0; p < 2; ++p) {
    for (int m = 0; m < kMoveCount; ++m) {
      b.keys_[p][m][0] = PhysicalKeyNamed(kDefaultKeys[p][m]);
      b.buttons_[p][m] = kDefaultButtons[m];
    }
  }
  return b;
}

KeyBindings KeyBindings::Laptop() {
  KeyBindings b = Defaults();
  for (int m = 0; m < kMoveCount; ++m) {
    b.keys_[0][m][0] = PhysicalKeyNamed(kLaptopKeys[m]);
    b.keys_[0][m][1] = 0;
  }
  return b;
}

std::string KeyBindings::Bind(int player, Move move, int slot, PhysicalKey key) {
  PhysicalKey& place = keys_[player][static_cast<int>(move)][slot];
  if (key == 0 || place == key) {
    place = key;
    return "";
  }
  std::string note;
  for (int p = 0; p < 2; ++p) {
    for (int m = 0; m < kMoveCount; ++m) {
      for (PhysicalKey& other : keys_[p][m]) {
        if (other != key) continue;
        other = 0;
        if (p != player || MoveAt(m) != move)
          note = LabelOf(key) + " was " + PlaceName(p, MoveAt(m)) + "; now " + PlaceName(player, move);
      }
    }
  }
  place = key;
  return note;
}

int KeyBindings::CodeOf(PhysicalKey key) const {
  if (key == 0) return 0;
  for (int p = 0; p < 2; ++p)
    for (int m = 0; m < kMoveCount; ++m)
      for (PhysicalKey bound : keys_[p][m])
        if (bound == key) return kCodes[p][m];
  return 0;
}

std::string KeyBindings::BindButton(int player, Move move, PadButton button) {
  PadButton& place = buttons_[player][static_cast<int>(move)];
  if (place == button || !InfoOf(button)) return "";
  std::string note;
  for (int m = 0; m < kMoveCount; ++m) {
    if (buttons_[player][m] != button) continue;
    buttons_[player][m] = place;
    note = std::string(ButtonCaption(button)) + " was " + PlaceName(player, MoveAt(m)) + "; now " +
           PlaceName(player, move) + ", and " + PlaceName(player, MoveAt(m)) + " takes " +
           ButtonCaption(place);
  }
  place = button;
  return note;
}

std::string KeyBindings::Conflict() const {
  for (int p = 0; p < 2; ++p) {
    for (int m = 0; m < kMoveCount; ++m) {
      for (int s = 0; s < kKeySlots; ++s) {
        const PhysicalKey key = keys_[p][m][s];
        if (key == 0) continue;
        // Every later place holding the same key.
        for (int q = p; q < 2; ++q)
          for (int n = (q == p ? m : 0); n < kMoveCount; ++n)
            for (int t = (q == p && n == m ? s + 1 : 0); t < kKeySlots; ++t)
              if (keys_[q][n][t] == key)
                return std::string(NameOf(key)) + " is bound twice: " + PlaceName(p, MoveAt(m)) + " and " +
                       PlaceName(q, MoveAt(n));
      }
      for (int n = m + 1; n < kMoveCount; ++n)
        if (buttons_[p][n] == buttons_[p][m])
          return std::string(ButtonName(buttons_[p][m])) + " is bound twice: " + PlaceName(p, MoveAt(m)) +
                 " and " + PlaceName(p, MoveAt(n));
    }
  }
  return "";
}

bool KeyBindings::operator==(const KeyBindings& other) const {
  for (int p = 0; p < 2; ++p) {
    for (int m = 0; m < kMoveCount; ++m) {
      if (buttons_[p][m] != other.buttons_[p][m]) return false;
      for (int s = 0; s < kKeySlots; ++s)
        if (keys_[p][m][s] != other.keys_[p][m][s]) return false;
    }
  }
  return true;
}

}  // namespace knl
