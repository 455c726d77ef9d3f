// The keys a shell counts as held: every key-down is passed on, repeats
// included, and a lost keyboard lets every held key go.
#include "input/held_keys.h"

#include <gtest/gtest.h>

#include <vector>

namespace knl {
namespace {

TEST(HeldKeysTest, RepeatsPassOnAndTakeAllLetsEveryHeldKeyGo) {
  HeldKeys held;
  EXPECT_TRUE(held.Press(102));  // keypad 6
  EXPECT_TRUE(held.Press(97));   // keypad 1
  EXPECT_TRUE(held.Release(102));
  EXPECT_FALSE(held.IsHeld(102));
  EXPECT_TRUE(held.Press(97)) << "a held key's repeat reaches the key-down handler again";
  EXPECT_TRUE(held.Press(71));  // G
  EXPECT_TRUE(held.Press(68));  // D
  EXPECT_EQ(held.TakeAll(), (std::vector<int>{97, 71, 68})) << "once each, in the order they went down";
  EXPECT_FALSE(held.IsHeld(97));
  EXPECT_TRUE(held.TakeAll().empty());
}

TEST(HeldKeysTest, AReleaseWithoutItsPressIsStillPassedOn) {
  HeldKeys held;
  EXPECT_TRUE(held.Release(71)) << "G, pressed while the keyboard was elsewhere, still clears the request";
  EXPECT_TRUE(held.TakeAll().empty());
}

TEST(HeldKeysTest, CodesThatAreNoVirtualKeyAreDropped) {
  // 65636 keeps keypad 4's 100 in its low 16 bits.
  for (int code : {0, -1, 256, 65536 + 100, -65536 + 68}) {
    HeldKeys held;
    EXPECT_FALSE(held.Press(code)) << code;
    EXPECT_FALSE(held.IsHeld(code)) << code;
    EXPECT_FALSE(held.Release(code)) << code;
    EXPECT_TRUE(held.TakeAll().empty()) << code;
  }
}

}  // namespace
}  // namespace knl
