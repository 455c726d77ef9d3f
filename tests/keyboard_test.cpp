#include "engine/keyboard.h"

#include <gtest/gtest.h>

namespace knl {
namespace {

struct KeyCase {
  int code;
  int fighter;  // -1: nobody's key
  int request;
};

// clang-format off
const KeyCase kKeyMap[] = {
    {100, 0, WalkLeft}, {102, 0, WalkRight}, {97, 0, Punch}, {98, 0, Kick}, {101, 0, Throw}, {103, 0, Special},
    {68, 1, WalkLeft},  {71, 1, WalkRight},  {88, 1, Punch}, {67, 1, Kick}, {70, 1, Throw},  {69, 1, Special},
    {96, -1, 0},        {99, -1, 0},         {104, -1, 0},   {105, -1, 0},  {66, -1, 0},     {72, -1, 0},
    {65, -1, 0},        {89, -1, 0},         {13, -1, 0},    {0, -1, 0},
};
// clang-format on

TEST(KeyDown, EachKeyRequestsItsActionForItsFighterOnly) {
  for (const KeyCase& c : kKeyMap) {
    GameState s{};
    s.KeyAct[0] = 7;  // a value no key sets, so a change shows
    s.KeyAct[1] = 7;
    KeyDown(s, c.code);
    EXPECT_EQ(s.KeyCode, c.code);
    for (int p = 0; p < 2; ++p) {
      EXPECT_EQ(s.KeyAct[p], p == c.fighter ? c.request : 7) << "code " << c.code << " fighter " << p;
    }
  }
}

TEST(KeyUp, AnyOfAFightersKeysClearsItsRequest) {
  for (const KeyCase& c : kKeyMap) {
    GameState s{};
    s.KeyAct[0] = Punch;
    s.KeyAct[1] = Kick;
    KeyUp(s, c.code);
    EXPECT_EQ(s.KeyAct[0], c.fighter == 0 ? 0 : Punch) << "code " << c.code;
    EXPECT_EQ(s.KeyAct[1], c.fighter == 1 ? 0 : Kick) << "code " << c.code;
  }
}

TEST(KeyUp, ReleasingAnotherKeyClearsTheHeldOnesRequest) {
  GameState s{};
  KeyDown(s, vk::kNumpad4);
  KeyDown(s, vk::kNumpad1);
  EXPECT_EQ(s.KeyAct[0], Punch);  // the newer key wins
  KeyUp(s, vk::kNumpad1);
  EXPECT_EQ(s.KeyAct[0], 0);  // keypad 4 is still held, but the request is gone
}

TEST(KeyDown, BothPlayersHoldKeysAtOnce) {
  GameState s{};
  KeyDown(s, vk::kNumpad6);
  KeyDown(s, vk::kE);
  EXPECT_EQ(s.KeyAct[0], WalkRight);
  EXPECT_EQ(s.KeyAct[1], Special);
  KeyUp(s, vk::kNumpad6);
  EXPECT_EQ(s.KeyAct[0], 0);
  EXPECT_EQ(s.KeyAct[1], Special);
}

}  // namespace
}  // namespace knl
