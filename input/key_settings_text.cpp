#include "input/key_settings_text.h"

#include <algorithm>
#include <vector>

namespace knl {
namespace {

constexpr char kHeader[] =
    "# KARSTEneLUMDRA keys. PLAYER.MOVE = KEY [SECOND KEY], keys named as the browser's\n"
    "# KeyboardEvent.code names them (KeyJ, ArrowLeft, Numpad4); PLAYER.pad.MOVE = South,\n"
    "# East, West, North, DpadLeft or DpadRight. A move left out keeps its default.\n";

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::vector<std::string_view> Words(std::string_view s) {
  std::vector<std::string_view> words;
  while (!(s = Trim(s)).empty()) {
    std::size_t end = 0;
    while (end < s.size() && s[end] != ' ' && s[end] != '\t') ++end;
    words.push_back(s.substr(0, end));
    s.remove_prefix(end);
  }
  return words;
}

// What a message may show of a name it does not know: short and printable.
std::string Quoted(std::string_view name) {
  std::string shown;
  for (char c : name.substr(0, 40)) shown += (c >= 0x20 && c < 0x7f) ? c : '?';
  return "\"" + shown + (name.size() > 40 ? "...\"" : "\"");
}

bool MoveNamed(std::string_view name, Move* move) {
  for (int m = 0; m < kMoveCount; ++m) {
    if (name == MoveName(static_cast<Move>(m))) {
      *move = static_cast<Move>(m);
      return true;
    }
  }
  return false;
}

// One "PLAYER.[pad.]MOVE = VALUES" line into *b; "" or why not.
class LineReader {
 public:
  explicit LineReader(KeyBindings* b) : b_(*b) {}

  std::string Read(std::string_view line) {
    line = Trim(line);
    if (line.empty() || line.front() == '#') return "";
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return "no \"=\" in " + Quoted(line);
    std::string_view place = Trim(line.substr(0, eq));
    const std::vector<std::string_view> values = Words(line.substr(eq + 1));

    int player;
    if (place.substr(0, 3) == "1p.") {
      player = 0;
    } else if (place.substr(0, 3) == "2p.") {
      player = 1;
    } else {
      return "unknown player in " + Quoted(place) + " (1p or 2p)";
    }
    place.remove_prefix(3);
    const bool pad = place.substr(0, 4) == "pad.";
    if (pad) place.remove_prefix(4);
    Move move;
    if (!MoveNamed(place, &move)) return "unknown move " + Quoted(place);
    bool& seen = seen_[pad][player][static_cast<int>(move)];
    if (seen) return PlaceName(player, move) + (pad ? " has two pad lines" : " has two key lines");
    seen = true;
    return pad ? Button(player, move, values) : Keys(player, move, values);
  }

 private:
  std::string Keys(int player, Move move, const std::vector<std::string_view>& values) {
    if (values.size() > kKeySlots) return "more than two keys for " + PlaceName(player, move);
    for (int slot = 0; slot < kKeySlots; ++slot) {
      PhysicalKey key = 0;
      if (slot < static_cast<int>(values.size()) && (key = PhysicalKeyNamed(values[slot])) == 0)
        return "unknown key " + Quoted(values[slot]);
      b_.Set(player, move, slot, key);
    }
    return "";
  }

  std::string Button(int player, Move move, const std::vector<std::string_view>& values) {
    PadButton button;
    if (values.size() != 1 || !ButtonNamed(std::string(values[0]), &button))
      return "the pad control of " + PlaceName(player, move) +
             " is South, East, West, North, DpadLeft or DpadRight";
    b_.SetButton(player, move, button);
    return "";
  }

  KeyBindings& b_;
  bool seen_[2][2][kMoveCount] = {};  // [pad][player][move]
};

}  // namespace

std::string FormatKeySettings(const KeyBindings& b) {
  std::string text = kHeader;
  for (int p = 0; p < 2; ++p) {
    const std::string player = p == 0 ? "1p." : "2p.";
    for (int m = 0; m < kMoveCount; ++m) {
      const Move move = static_cast<Move>(m);
      text += player + MoveName(move) + " =";
      for (int slot = 0; slot < kKeySlots; ++slot)
        if (b.Key(p, move, slot) != 0) text += " " + std::string(NameOf(b.Key(p, move, slot)));
      text += "\n";
    }
    for (int m = 0; m < kMoveCount; ++m) {
      const Move move = static_cast<Move>(m);
      text += player + "pad." + MoveName(move) + " = " + ButtonName(b.Button(p, move)) + "\n";
    }
  }
  return text;
}

bool ParseKeySettings(std::string_view text, KeyBindings* bindings, std::string* error) {
  if (text.size() > kKeySettingsMaxBytes) {
    *error = "longer than " + std::to_string(kKeySettingsMaxBytes) + " bytes";
    return false;
  }
  if (text.find('\0') != std::string_view::npos) {
    *error = "a NUL byte at line " +
             std::to_string(1 + std::count(text.begin(), text.begin() + text.find('\0'), '\n'));
    return false;
  }
  KeyBindings read = KeyBindings::Defaults();
  LineReader reader(&read);
  int number = 0;
  while (!text.empty()) {
    ++number;
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    std::string why = line.size() > kKeySettingsMaxLine
                          ? "longer than " + std::to_string(kKeySettingsMaxLine) + " characters"
                          : reader.Read(line);
    if (!why.empty()) {
      *error = "line " + std::to_string(number) + ": " + why;
      return false;
    }
  }
  const std::string conflict = read.Conflict();
  if (!conflict.empty()) {
    *error = conflict;
    return false;
  }
  *bindings = read;
  return true;
}

}  // namespace knl
