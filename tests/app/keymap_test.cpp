// The translation of toolkit keys into virtual-key codes, by physical key.
#include "app/keymap.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace knl {
namespace {

struct KeyCase {
  const char* name;
  int qt_key;
  Qt::KeyboardModifiers modifiers;
  int code;
};

constexpr Qt::KeyboardModifiers kPad = Qt::KeypadModifier;
constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;

class VirtualKeyTest : public testing::TestWithParam<KeyCase> {};

TEST_P(VirtualKeyTest, GivesTheCodeOfThePhysicalKey) {
  const KeyCase& c = GetParam();
  EXPECT_EQ(VirtualKey(c.qt_key, c.modifiers), c.code) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, VirtualKeyTest,
    testing::Values(
        // The keypad with NumLock on: digits flagged as keypad keys.
        KeyCase{"pad 0 on", Qt::Key_0, kPad, 96}, KeyCase{"pad 1 on", Qt::Key_1, kPad, 97},
        KeyCase{"pad 2 on", Qt::Key_2, kPad, 98}, KeyCase{"pad 3 on", Qt::Key_3, kPad, 99},
        KeyCase{"pad 4 on", Qt::Key_4, kPad, 100}, KeyCase{"pad 5 on", Qt::Key_5, kPad, 101},
        KeyCase{"pad 6 on", Qt::Key_6, kPad, 102}, KeyCase{"pad 7 on", Qt::Key_7, kPad, 103},
        KeyCase{"pad 8 on", Qt::Key_8, kPad, 104}, KeyCase{"pad 9 on", Qt::Key_9, kPad, 105},
        // The same keys with NumLock off.
        KeyCase{"pad 0 off", Qt::Key_Insert, kPad, 96}, KeyCase{"pad 1 off", Qt::Key_End, kPad, 97},
        KeyCase{"pad 2 off", Qt::Key_Down, kPad, 98}, KeyCase{"pad 3 off", Qt::Key_PageDown, kPad, 99},
        KeyCase{"pad 4 off", Qt::Key_Left, kPad, 100}, KeyCase{"pad 5 off", Qt::Key_Clear, kPad, 101},
        KeyCase{"pad 6 off", Qt::Key_Right, kPad, 102}, KeyCase{"pad 7 off", Qt::Key_Home, kPad, 103},
        KeyCase{"pad 8 off", Qt::Key_Up, kPad, 104}, KeyCase{"pad 9 off", Qt::Key_PageUp, kPad, 105},
        // Letters, with or without Shift.
        KeyCase{"A", Qt::Key_A, kNone, 65}, KeyCase{"C", Qt::Key_C, kNone, 67},
        KeyCase{"D", Qt::Key_D, kNone, 68}, KeyCase{"E", Qt::Key_E, kNone, 69},
        KeyCase{"F", Qt::Key_F, kNone, 70}, KeyCase{"G", Qt::Key_G, kNone, 71},
        KeyCase{"X", Qt::Key_X, kNone, 88}, KeyCase{"Z", Qt::Key_Z, kNone, 90},
        KeyCase{"shift D", Qt::Key_D, Qt::ShiftModifier, 68},
        // Keys off the map: the row digits and the arrow block are not the keypad.
        KeyCase{"row 4", Qt::Key_4, kNone, 0}, KeyCase{"arrow left", Qt::Key_Left, kNone, 0},
        KeyCase{"home", Qt::Key_Home, kNone, 0}, KeyCase{"F2", Qt::Key_F2, kNone, 0},
        KeyCase{"pad plus", Qt::Key_Plus, kPad, 0}, KeyCase{"pad enter", Qt::Key_Enter, kPad, 0},
        KeyCase{"space", Qt::Key_Space, kNone, 0}, KeyCase{"a umlaut", Qt::Key_Adiaeresis, kNone, 0}),
    [](const testing::TestParamInfo<KeyCase>& info) {
      std::string name = info.param.name;
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

}  // namespace
}  // namespace knl

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
