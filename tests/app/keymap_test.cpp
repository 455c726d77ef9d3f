// The translation of toolkit keys into virtual-key codes, by physical key:
// from the scan code where the platform gives one (X11, Wayland), from the
// key and its modifiers where it gives none.
#include "app/keymap.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <cctype>
#include <string>

namespace knl {
namespace {

// Test names from the cases' own names: letters and digits, the rest as "_".
template <typename Case>
std::string CaseName(const testing::TestParamInfo<Case>& info) {
  std::string name = info.param.name;
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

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
    CaseName<KeyCase>);

// A key event as a platform delivers it: the key the layout prints, and the
// scan code of the place it sits at, if the platform gives one.
struct ScanCase {
  const char* name;
  ScanCodes scan_codes;
  int qt_key;
  Qt::KeyboardModifiers modifiers;
  unsigned scan_code;
  int code;
};

constexpr ScanCodes kEvdev = ScanCodes::Evdev;

class PhysicalKeyTest : public testing::TestWithParam<ScanCase> {};

TEST_P(PhysicalKeyTest, GivesTheCodeOfTheKeyAtThatPlace) {
  const ScanCase& c = GetParam();
  const QKeyEvent event(QEvent::KeyPress, c.qt_key, c.modifiers, c.scan_code, 0, 0);
  EXPECT_EQ(VirtualKey(event, c.scan_codes), c.code) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Events, PhysicalKeyTest,
    testing::Values(
        // X11 and Wayland: Player 2's six keys by place, on a US keyboard...
        ScanCase{"us D", kEvdev, Qt::Key_D, kNone, 40, 68},
        ScanCase{"us G", kEvdev, Qt::Key_G, kNone, 42, 71},
        ScanCase{"us X", kEvdev, Qt::Key_X, kNone, 53, 88},
        ScanCase{"us C", kEvdev, Qt::Key_C, kNone, 54, 67},
        ScanCase{"us F", kEvdev, Qt::Key_F, kNone, 41, 70},
        ScanCase{"us E", kEvdev, Qt::Key_E, kNone, 26, 69},
        // ... on Dvorak, where those places print E, I, Q, J, U and period ...
        ScanCase{"dvorak D place", kEvdev, Qt::Key_E, kNone, 40, 68},
        ScanCase{"dvorak G place", kEvdev, Qt::Key_I, kNone, 42, 71},
        ScanCase{"dvorak X place", kEvdev, Qt::Key_Q, kNone, 53, 88},
        ScanCase{"dvorak C place", kEvdev, Qt::Key_J, kNone, 54, 67},
        ScanCase{"dvorak F place", kEvdev, Qt::Key_U, kNone, 41, 70},
        ScanCase{"dvorak E place", kEvdev, Qt::Key_Period, kNone, 26, 69},
        ScanCase{"dvorak D key", kEvdev, Qt::Key_D, kNone, 43, 72},  // the US H place
        // ... and on a Russian layout, which prints Cyrillic letters there.
        ScanCase{"russian D place", kEvdev, 0x0432, kNone, 40, 68},
        ScanCase{"russian X place", kEvdev, 0x0447, kNone, 53, 88},
        // The keypad by place, NumLock on or off.
        ScanCase{"pad 1 on", kEvdev, Qt::Key_1, kPad, 87, 97},
        ScanCase{"pad 1 off", kEvdev, Qt::Key_End, kPad, 87, 97},
        ScanCase{"pad 2", kEvdev, Qt::Key_2, kPad, 88, 98},
        ScanCase{"pad 4", kEvdev, Qt::Key_4, kPad, 83, 100},
        ScanCase{"pad 5 off", kEvdev, Qt::Key_Clear, kPad, 84, 101},
        ScanCase{"pad 6", kEvdev, Qt::Key_6, kPad, 85, 102},
        ScanCase{"pad 7", kEvdev, Qt::Key_7, kPad, 79, 103},
        ScanCase{"pad 0", kEvdev, Qt::Key_0, kPad, 90, 96},
        ScanCase{"pad 3", kEvdev, Qt::Key_3, kPad, 89, 99},
        ScanCase{"pad 8", kEvdev, Qt::Key_8, kPad, 80, 104},
        ScanCase{"pad 9", kEvdev, Qt::Key_9, kPad, 81, 105},
        // Places off the map: the row digit 4, the arrow left of the arrow block, space, escape.
        ScanCase{"row 4", kEvdev, Qt::Key_4, kNone, 13, 0},
        ScanCase{"arrow left", kEvdev, Qt::Key_Left, kNone, 113, 0},
        ScanCase{"space", kEvdev, Qt::Key_Space, kNone, 65, 0},
        ScanCase{"escape", kEvdev, Qt::Key_Escape, kNone, 9, 0},
        ScanCase{"below the offset", kEvdev, Qt::Key_D, kNone, 3, 0},
        // Events a program makes up carry no scan code: the key and modifiers count.
        ScanCase{"made up D", kEvdev, Qt::Key_D, kNone, 0, 68},
        ScanCase{"made up pad 6", kEvdev, Qt::Key_Right, kPad, 0, 102},
        // A platform without scan codes (offscreen): the key and modifiers, whatever the code says.
        ScanCase{"offscreen D", ScanCodes::None, Qt::Key_D, kNone, 0, 68},
        ScanCase{"offscreen pad 1", ScanCodes::None, Qt::Key_End, kPad, 0, 97},
        ScanCase{"offscreen ignores codes", ScanCodes::None, Qt::Key_E, kNone, 40, 69}),
    CaseName<ScanCase>);

// The keys a player may bind beyond the game's own: by name, from either way
// a platform reports them.
TEST(BindableKeyTest, EventsNameTheKeyAtThatPlace) {
  struct Case {
    const char* name;
    ScanCodes scan_codes;
    int qt_key;
    Qt::KeyboardModifiers modifiers;
    unsigned scan_code;
    const char* key;  // "" for none
  };
  const Case cases[] = {
      {"arrow left", ScanCodes::None, Qt::Key_Left, kNone, 0, "ArrowLeft"},
      {"arrow up", ScanCodes::None, Qt::Key_Up, kNone, 0, "ArrowUp"},
      {"pad 4 off is not an arrow", ScanCodes::None, Qt::Key_Left, kPad, 0, "Numpad4"},
      {"J", ScanCodes::None, Qt::Key_J, kNone, 0, "KeyJ"},
      {"row 1", ScanCodes::None, Qt::Key_1, kNone, 0, "Digit1"},
      {"space", ScanCodes::None, Qt::Key_Space, kNone, 0, "Space"},
      {"comma", ScanCodes::None, Qt::Key_Comma, kNone, 0, "Comma"},
      {"pad enter", ScanCodes::None, Qt::Key_Enter, kPad, 0, "NumpadEnter"},
      {"escape", ScanCodes::None, Qt::Key_Escape, kNone, 0, ""},
      {"F2", ScanCodes::None, Qt::Key_F2, kNone, 0, ""},
      {"alt", ScanCodes::None, Qt::Key_Alt, kNone, 0, ""},
      {"evdev arrow left", ScanCodes::Evdev, Qt::Key_Left, kNone, 113, "ArrowLeft"},
      {"evdev J on dvorak", ScanCodes::Evdev, Qt::Key_H, kNone, 44, "KeyJ"},
      {"evdev right shift", ScanCodes::Evdev, Qt::Key_Shift, kNone, 62, "ShiftRight"},
      {"evdev escape", ScanCodes::Evdev, Qt::Key_Escape, kNone, 9, ""},
  };
  for (const Case& c : cases) {
    const QKeyEvent event(QEvent::KeyPress, c.qt_key, c.modifiers, c.scan_code, 0, 0);
    EXPECT_EQ(NameOf(PhysicalKeyOf(event, c.scan_codes)), c.key) << c.name;
  }
}

TEST(PlatformScanCodesTest, X11AndWaylandGiveEvdevCodes) {
  EXPECT_EQ(PlatformScanCodes("xcb"), ScanCodes::Evdev);
  EXPECT_EQ(PlatformScanCodes("wayland"), ScanCodes::Evdev);
  EXPECT_EQ(PlatformScanCodes("wayland-egl"), ScanCodes::Evdev);
  EXPECT_EQ(PlatformScanCodes("offscreen"), ScanCodes::None);
  EXPECT_EQ(PlatformScanCodes("minimal"), ScanCodes::None);
}

}  // namespace
}  // namespace knl

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
