// Which key plays which move: the defaults, the laptop preset, rebinding and
// the note when a key moves, second keys, and the pads' controls.
#include "input/key_bindings.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/keyboard.h"
#include "engine/state.h"

namespace knl {
namespace {

PhysicalKey K(const char* name) {
  const PhysicalKey key = PhysicalKeyNamed(name);
  EXPECT_NE(key, 0) << name;
  return key;
}

struct MappingCase {
  const char* name;
  std::function<KeyBindings()> make;
  // Key name and the game code it must play (0: none).
  std::vector<std::pair<const char*, int>> codes;
};

class MappingTest : public testing::TestWithParam<MappingCase> {};

TEST_P(MappingTest, EachKeyPlaysItsMovesGameCode) {
  const KeyBindings b = GetParam().make();
  EXPECT_EQ(b.Conflict(), "");
  for (const auto& [name, code] : GetParam().codes) EXPECT_EQ(b.CodeOf(K(name)), code) << name;
  EXPECT_EQ(b.CodeOf(0), 0);
}

const MappingCase kMappingCases[] = {
    {"Defaults",
     [] { return KeyBindings::Defaults(); },
     {{"Numpad4", vk::kNumpad4},
      {"Numpad6", vk::kNumpad6},
      {"Numpad1", vk::kNumpad1},
      {"Numpad2", vk::kNumpad2},
      {"Numpad5", vk::kNumpad5},
      {"Numpad7", vk::kNumpad7},
      {"KeyD", vk::kD},
      {"KeyG", vk::kG},
      {"KeyX", vk::kX},
      {"KeyC", vk::kC},
      {"KeyF", vk::kF},
      {"KeyE", vk::kE},
      {"Numpad3", 0},
      {"Numpad0", 0},
      {"KeyB", 0},
      {"KeyH", 0},
      {"ArrowLeft", 0}}},
    {"Laptop",
     [] { return KeyBindings::Laptop(); },
     {{"ArrowLeft", vk::kNumpad4},
      {"ArrowRight", vk::kNumpad6},
      {"KeyJ", vk::kNumpad1},
      {"KeyK", vk::kNumpad2},
      {"KeyL", vk::kNumpad5},
      {"KeyI", vk::kNumpad7},
      {"Numpad4", 0},
      {"Numpad1", 0},
      {"KeyD", vk::kD},
      {"KeyE", vk::kE},
      {"KeyX", vk::kX}}},
    {"Rebound",
     [] {
       KeyBindings b = KeyBindings::Defaults();
       b.Bind(0, Move::kPunch, 0, K("KeyJ"));
       return b;
     },
     {{"KeyJ", vk::kNumpad1}, {"Numpad1", 0}, {"Numpad2", vk::kNumpad2}}},
    {"SecondKey",
     [] {
       KeyBindings b = KeyBindings::Defaults();
       b.Bind(0, Move::kWalkLeft, 1, K("ArrowLeft"));
       b.Bind(1, Move::kSpecial, 1, K("Space"));
       return b;
     },
     {{"Numpad4", vk::kNumpad4}, {"ArrowLeft", vk::kNumpad4}, {"KeyE", vk::kE}, {"Space", vk::kE}}},
    {"MovedFromOtherPlayer",
     [] {
       KeyBindings b = KeyBindings::Defaults();
       b.Bind(0, Move::kKick, 0, K("KeyX"));
       return b;
     },
     {{"KeyX", vk::kNumpad2}, {"Numpad2", 0}, {"KeyC", vk::kC}}},
};

INSTANTIATE_TEST_SUITE_P(Bindings, MappingTest, testing::ValuesIn(kMappingCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KeyBindingsTest, DefaultsPlayTheGameAsItsOwnKeysDo) {
  // Each player's six keys request the move's action through the game's own handler.
  const KeyBindings b = KeyBindings::Defaults();
  const Int actions[kMoveCount] = {WalkLeft, WalkRight, Punch, Kick, Throw, Special};
  for (int p = 0; p < 2; ++p) {
    for (int m = 0; m < kMoveCount; ++m) {
      GameState s{};
      KeyDown(s, b.CodeOf(b.Key(p, static_cast<Move>(m), 0)));
      EXPECT_EQ(s.KeyAct[p], actions[m]) << PlaceName(p, static_cast<Move>(m));
      EXPECT_EQ(s.KeyAct[1 - p], 0);
      EXPECT_EQ(b.Key(p, static_cast<Move>(m), 1), 0) << "no second key by default";
    }
  }
}

TEST(KeyBindingsTest, LaptopPresetSharesNoKeyWithPlayer2AndKeepsThePads) {
  const KeyBindings laptop = KeyBindings::Laptop();
  const KeyBindings defaults = KeyBindings::Defaults();
  for (int m = 0; m < kMoveCount; ++m) {
    const Move move = static_cast<Move>(m);
    const PhysicalKey key = laptop.Key(0, move, 0);
    EXPECT_FALSE(NameOf(key).substr(0, 6) == "Numpad") << NameOf(key);
    for (int n = 0; n < kMoveCount; ++n) EXPECT_NE(key, defaults.Key(1, static_cast<Move>(n), 0));
    EXPECT_EQ(laptop.Key(1, move, 0), defaults.Key(1, move, 0));
    for (int p = 0; p < 2; ++p) EXPECT_EQ(laptop.Button(p, move), defaults.Button(p, move));
  }
}

TEST(KeyBindingsTest, AKeyBoundElsewhereMovesWithANote) {
  struct Case {
    int player;
    Move move;
    int slot;
    const char* key;
    std::string note;
  };
  const Case cases[] = {
      {0, Move::kKick, 0, "KeyX", "X was Player 2's punch; now Player 1's kick"},
      {1, Move::kWalkLeft, 1, "Numpad7", "keypad 7 was Player 1's special; now Player 2's walk left"},
      {0, Move::kPunch, 0, "Numpad1", ""},  // where it already is
      {0, Move::kPunch, 1, "Numpad1", ""},  // to the move's own second place
      {0, Move::kPunch, 0, "KeyJ", ""},     // a free key
  };
  for (const Case& c : cases) {
    KeyBindings b = KeyBindings::Defaults();
    EXPECT_EQ(b.Bind(c.player, c.move, c.slot, K(c.key)), c.note) << c.key;
    EXPECT_EQ(b.Key(c.player, c.move, c.slot), K(c.key));
    EXPECT_EQ(b.Conflict(), "") << c.key;
    EXPECT_EQ(b.CodeOf(K(c.key)), GameCode(c.player, c.move));
  }
  // The place the key left is empty: Player 2's punch has no key now.
  KeyBindings b = KeyBindings::Defaults();
  b.Bind(0, Move::kKick, 0, K("KeyX"));
  EXPECT_EQ(b.Key(1, Move::kPunch, 0), 0);
}

TEST(KeyBindingsTest, PadControlsSwapSoEveryMoveKeepsOne) {
  KeyBindings b = KeyBindings::Defaults();
  EXPECT_EQ(b.BindButton(0, Move::kPunch, PadButton::kEast),
            "East button was Player 1's kick; now Player 1's punch, and Player 1's kick takes South button");
  EXPECT_EQ(b.Button(0, Move::kPunch), PadButton::kEast);
  EXPECT_EQ(b.Button(0, Move::kKick), PadButton::kSouth);
  EXPECT_EQ(b.Button(1, Move::kPunch), PadButton::kSouth) << "the other pad keeps its own";
  EXPECT_EQ(b.BindButton(0, Move::kPunch, PadButton::kStart), "") << "Start stays F2";
  EXPECT_EQ(b.Button(0, Move::kPunch), PadButton::kEast);
  EXPECT_EQ(b.Conflict(), "");
}

TEST(KeyBindingsTest, ConflictNamesAKeyOrControlBoundTwice) {
  KeyBindings b = KeyBindings::Defaults();
  b.Set(0, Move::kThrow, 1, K("KeyD"));
  EXPECT_EQ(b.Conflict(), "KeyD is bound twice: Player 1's throw and Player 2's walk left");
  b = KeyBindings::Defaults();
  b.SetButton(1, Move::kSpecial, PadButton::kSouth);
  EXPECT_EQ(b.Conflict(), "South is bound twice: Player 2's punch and Player 2's special");
}

TEST(PhysicalKeyTest, NamesLabelsAndLinuxCodesAgree) {
  for (PhysicalKey key = 1; key <= PhysicalKeyCount(); ++key) {
    EXPECT_EQ(PhysicalKeyNamed(NameOf(key)), key);
    EXPECT_NE(LabelOf(key), "");
  }
  EXPECT_EQ(PhysicalKeyNamed("Escape"), 0) << "Escape cancels the dialog";
  EXPECT_EQ(PhysicalKeyNamed("F2"), 0) << "F2 starts a bout";
  EXPECT_EQ(PhysicalKeyNamed("AltLeft"), 0) << "Alt opens the menus";
  EXPECT_EQ(PhysicalKeyNamed(""), 0);
  EXPECT_EQ(NameOf(0), "");
  EXPECT_EQ(NameOf(PhysicalKeyCount() + 1), "");
  EXPECT_EQ(LabelOf(K("KeyJ")), "J");
  EXPECT_EQ(LabelOf(K("Digit7")), "7");
  EXPECT_EQ(LabelOf(K("Numpad4")), "keypad 4");
  EXPECT_EQ(LabelOf(K("ArrowLeft")), "\u2190");
  EXPECT_EQ(PhysicalKeyOfEvdev(32), K("KeyD"));
  EXPECT_EQ(PhysicalKeyOfEvdev(75), K("Numpad4"));
  EXPECT_EQ(PhysicalKeyOfEvdev(105), K("ArrowLeft"));
  EXPECT_EQ(PhysicalKeyOfEvdev(1), 0) << "Escape";
  EXPECT_EQ(PhysicalKeyOfEvdev(0), 0);
  EXPECT_EQ(WindowsVirtualKey(K("KeyA")), 65);
  EXPECT_EQ(WindowsVirtualKey(K("KeyZ")), 90);
  EXPECT_EQ(WindowsVirtualKey(K("Numpad0")), 96);
  EXPECT_EQ(WindowsVirtualKey(K("Numpad9")), 105);
  EXPECT_EQ(WindowsVirtualKey(K("NumpadAdd")), 0);
  EXPECT_EQ(WindowsVirtualKey(K("Digit4")), 0);
  EXPECT_EQ(WindowsVirtualKey(0), 0);
}

}  // namespace
}  // namespace knl
