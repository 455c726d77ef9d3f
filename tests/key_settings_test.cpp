// The key settings as text: the round trip, a hand-edited file, and the
// broken and hostile ones, which leave the bindings as they were.
#include <gtest/gtest.h>

#include <string>

#include "input/key_settings_text.h"

namespace knl {
namespace {

KeyBindings Edited() {
  KeyBindings b = KeyBindings::Laptop();
  b.Bind(0, Move::kWalkLeft, 1, PhysicalKeyNamed("KeyA"));
  b.Bind(1, Move::kSpecial, 1, PhysicalKeyNamed("Space"));
  b.Clear(1, Move::kThrow, 0);
  b.BindButton(1, Move::kPunch, PadButton::kNorth);
  return b;
}

TEST(KeySettingsTest, WhatIsWrittenReadsBackTheSame) {
  for (const KeyBindings& b : {KeyBindings::Defaults(), KeyBindings::Laptop(), Edited()}) {
    KeyBindings read = KeyBindings::Laptop();
    std::string error;
    ASSERT_TRUE(ParseKeySettings(FormatKeySettings(b), &read, &error)) << error;
    EXPECT_TRUE(read == b);
  }
  const std::string text = FormatKeySettings(Edited());
  EXPECT_NE(text.find("\n1p.walk_left = ArrowLeft KeyA\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n2p.throw =\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n2p.pad.punch = North\n"), std::string::npos) << text;
  EXPECT_LT(text.size(), 1200u);
}

TEST(KeySettingsTest, AHandWrittenFileNeedsOnlyTheMovesItChanges) {
  KeyBindings read;
  std::string error;
  ASSERT_TRUE(ParseKeySettings(
      "# mine\r\n\n  1p.punch =  KeyJ\tKeyU  \r\n1p.pad.kick = West\n1p.pad.throw = East", &read, &error))
      << error;
  KeyBindings want = KeyBindings::Defaults();
  want.Set(0, Move::kPunch, 0, PhysicalKeyNamed("KeyJ"));
  want.Set(0, Move::kPunch, 1, PhysicalKeyNamed("KeyU"));
  want.SetButton(0, Move::kKick, PadButton::kWest);
  want.SetButton(0, Move::kThrow, PadButton::kEast);
  EXPECT_TRUE(read == want);
  ASSERT_TRUE(ParseKeySettings("", &read, &error));
  EXPECT_TRUE(read == KeyBindings::Defaults());
}

struct HostileCase {
  const char* name;
  std::string text;
  std::string error;
};

class HostileTest : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileTest, IsRefusedInOneLineAndChangesNothing) {
  KeyBindings b = Edited();
  std::string error;
  EXPECT_FALSE(ParseKeySettings(GetParam().text, &b, &error));
  EXPECT_EQ(error, GetParam().error);
  EXPECT_EQ(error.find('\n'), std::string::npos);
  EXPECT_TRUE(b == Edited());
}

const HostileCase kHostileCases[] = {
    {"Garbage", "\x89PNG\r\n\x1a\n", "line 1: no \"=\" in \"?PNG\""},
    {"UnknownKey", "1p.punch = KeyJ\n2p.kick = Kee\n", "line 2: unknown key \"Kee\""},
    {"UnknownMove", "1p.jump = KeyJ\n", "line 1: unknown move \"jump\""},
    {"UnknownPlayer", "3p.punch = KeyJ\n", "line 1: unknown player in \"3p.punch\" (1p or 2p)"},
    {"UnknownButton", "2p.pad.kick = Select\n",
     "line 1: the pad control of Player 2's kick is South, East, West, North, DpadLeft or DpadRight"},
    {"ThreeKeys", "1p.kick = KeyA KeyB KeyJ\n", "line 1: more than two keys for Player 1's kick"},
    {"MoveTwice", "1p.kick = KeyA\n1p.kick = KeyB\n", "line 2: Player 1's kick has two key lines"},
    {"KeyTwiceInTheFile", "1p.kick = KeyJ\n1p.punch = KeyJ\n",
     "KeyJ is bound twice: Player 1's punch and Player 1's kick"},
    {"KeyOfADefault", "1p.kick = KeyD\n", "KeyD is bound twice: Player 1's kick and Player 2's walk left"},
    {"ButtonTwice", "1p.pad.kick = South\n", "South is bound twice: Player 1's punch and Player 1's kick"},
    {"NulByte", std::string("1p.kick = KeyJ\n1p.punch\0 = KeyK\n", 32), "a NUL byte at line 2"},
    {"LongLine", "1p.kick = " + std::string(300, 'K'), "line 1: longer than 200 characters"},
    {"LongName", "1p.kick = " + std::string(100, 'K'),
     "line 1: unknown key \"KKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKK...\""},
    {"Huge", std::string(20000, '#'), "longer than 16384 bytes"},
    {"ManyLines", std::string(16000, '\n') + "x", "line 16001: no \"=\" in \"x\""},
};

INSTANTIATE_TEST_SUITE_P(Files, HostileTest, testing::ValuesIn(kHostileCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace knl
