// The keys a shell counts as held: every key-down reaches the game, repeats
// included, and a lost keyboard lets every held key go.
#include "input/held_keys.h"

#include <gtest/gtest.h>

#include <vector>

namespace knl {
namespace {

TEST(HeldKeysTest, RepeatsPressAgainAndTakeAllLetsEveryHeldKeyGo) {
  GameState s{};
  HeldKeys held;
  held.Press(s, 102);  // keypad 6
  held.Press(s, 97);   // keypad 1
  held.Release(s, 102);
  EXPECT_EQ(s.KeyAct[0], 0) << "releasing any of a fighter's keys clears its request";
  held.Press(s, 97);  // the held key repeats
  EXPECT_EQ(s.KeyAct[0], 3);
  held.Press(s, 71);  // G
  held.Press(s, 68);  // D
  EXPECT_EQ(held.TakeAll(), (std::vector<int>{97, 71, 68})) << "once each, in the order they went down";
  EXPECT_FALSE(held.IsHeld(97));
  EXPECT_TRUE(held.TakeAll().empty());
}

TEST(HeldKeysTest, AReleaseWithoutItsPressStillClearsTheRequest) {
  GameState s{};
  s.KeyAct[1] = 2;
  HeldKeys held;
  held.Release(s, 71);  // G, pressed while the keyboard was elsewhere
  EXPECT_EQ(s.KeyAct[1], 0);
}

TEST(HeldKeysTest, CodesThatAreNoVirtualKeyAreDropped) {
  // 65636 keeps keypad 4's 100 in its low 16 bits.
  for (int code : {0, -1, 256, 65536 + 100, -65536 + 68}) {
    GameState s{};
    s.KeyAct[0] = 3;
    s.KeyAct[1] = 3;
    HeldKeys held;
    held.Press(s, code);
    EXPECT_FALSE(held.IsHeld(code)) << code;
    held.Release(s, code);
    EXPECT_EQ(s.KeyAct[0], 3) << code;
    EXPECT_EQ(s.KeyAct[1], 3) << code;
  }
}

}  // namespace
}  // namespace knl
