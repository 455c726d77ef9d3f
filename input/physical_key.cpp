#include "input/physical_key.h"

#include <iterator>

namespace knl {
namespace {

struct KeyInfo {
  const char* name;
  unsigned evdev;     // the Linux input code
  const char* label;  // nullptr: the name after its prefix ("KeyJ" is "J")
};

// Letters and digits first, in order, so that their labels are their last character.
constexpr KeyInfo kKeys[] = {
    {"KeyA", 30, nullptr},
    {"KeyB", 48, nullptr},
    {"KeyC", 46, nullptr},
    {"KeyD", 32, nullptr},
    {"KeyE", 18, nullptr},
    {"KeyF", 33, nullptr},
    {"KeyG", 34, nullptr},
    {"KeyH", 35, nullptr},
    {"KeyI", 23, nullptr},
    {"KeyJ", 36, nullptr},
    {"KeyK", 37, nullptr},
    {"KeyL", 38, nullptr},
    {"KeyM", 50, nullptr},
    {"KeyN", 49, nullptr},
    {"KeyO", 24, nullptr},
    {"KeyP", 25, nullptr},
    {"KeyQ", 16, nullptr},
    {"KeyR", 19, nullptr},
    {"KeyS", 31, nullptr},
    {"KeyT", 20, nullptr},
    {"KeyU", 22, nullptr},
    {"KeyV", 47, nullptr},
    {"KeyW", 17, nullptr},
    {"KeyX", 45, nullptr},
    {"KeyY", 21, nullptr},
    {"KeyZ", 44, nullptr},
    {"Digit0", 11, nullptr},
    {"Digit1", 2, nullptr},
    {"Digit2", 3, nullptr},
    {"Digit3", 4, nullptr},
    {"Digit4", 5, nullptr},
    {"Digit5", 6, nullptr},
    {"Digit6", 7, nullptr},
    {"Digit7", 8, nullptr},
    {"Digit8", 9, nullptr},
    {"Digit9", 10, nullptr},
    {"Numpad0", 82, "keypad 0"},
    {"Numpad1", 79, "keypad 1"},
    {"Numpad2", 80, "keypad 2"},
    {"Numpad3", 81, "keypad 3"},
    {"Numpad4", 75, "keypad 4"},
    {"Numpad5", 76, "keypad 5"},
    {"Numpad6", 77, "keypad 6"},
    {"Numpad7", 71, "keypad 7"},
    {"Numpad8", 72, "keypad 8"},
    {"Numpad9", 73, "keypad 9"},
    {"NumpadDecimal", 83, "keypad ."},
    {"NumpadEnter", 96, "keypad Enter"},
    {"NumpadAdd", 78, "keypad +"},
    {"NumpadSubtract", 74, "keypad -"},
    {"NumpadMultiply", 55, "keypad *"},
    {"NumpadDivide", 98, "keypad /"},
    {"ArrowLeft", 105, "\u2190"},
    {"ArrowRight", 106, "\u2192"},
    {"ArrowUp", 103, "\u2191"},
    {"ArrowDown", 108, "\u2193"},
    {"Space", 57, "Space"},
    {"Enter", 28, "Enter"},
    {"Backspace", 14, "Backspace"},
    {"ShiftLeft", 42, "left Shift"},
    {"ShiftRight", 54, "right Shift"},
    {"ControlLeft", 29, "left Ctrl"},
    {"ControlRight", 97, "right Ctrl"},
    {"Minus", 12, "-"},
    {"Equal", 13, "="},
    {"BracketLeft", 26, "["},
    {"BracketRight", 27, "]"},
    {"Backslash", 43, "\\"},
    {"Semicolon", 39, ";"},
    {"Quote", 40, "'"},
    {"Backquote", 41, "`"},
    {"Comma", 51, ","},
    {"Period", 52, "."},
    {"Slash", 53, "/"},
    {"IntlBackslash", 86, "< >"},
    {"Insert", 110, "Insert"},
    {"Delete", 111, "Delete"},
    {"Home", 102, "Home"},
    {"End", 107, "End"},
    {"PageUp", 104, "Page Up"},
    {"PageDown", 109, "Page Down"},
};
constexpr int kCount = static_cast<int>(std::size(kKeys));

const KeyInfo* InfoOf(PhysicalKey key) {
  return key >= 1 && key <= kCount ? &kKeys[key - 1] : nullptr;
}

}  // namespace

PhysicalKey PhysicalKeyNamed(std::string_view name) {
  for (int i = 0; i < kCount; ++i)
    if (name == kKeys[i].name) return i + 1;
  return 0;
}

std::string_view NameOf(PhysicalKey key) {
  const KeyInfo* info = InfoOf(key);
  return info ? info->name : "";
}

std::string LabelOf(PhysicalKey key) {
  const KeyInfo* info = InfoOf(key);
  if (!info) return "";
  if (info->label) return info->label;
  const std::string_view name = info->name;
  return std::string(name.substr(name.size() - 1));
}

PhysicalKey PhysicalKeyOfEvdev(unsigned evdev_code) {
  for (int i = 0; i < kCount; ++i)
    if (kKeys[i].evdev == evdev_code) return i + 1;
  return 0;
}

int WindowsVirtualKey(PhysicalKey key) {
  const std::string_view name = NameOf(key);
  if (name.size() == 4 && name.substr(0, 3) == "Key") return 'A' + (name[3] - 'A');
  if (name.size() == 7 && name.substr(0, 6) == "Numpad") return 96 + (name[6] - '0');
  return 0;
}

int PhysicalKeyCount() {
  return kCount;
}

}  // namespace knl
