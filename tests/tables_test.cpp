#include "engine/tables.h"

#include <gtest/gtest.h>

#include <vector>

namespace knl {
namespace {

struct Row {
  int cancel_at, length;
  std::vector<int> seq;
};

// The tables as the game plays them.
// clang-format off
const Row kExpected[kActions] = {
    {0, 4, {0, 1, 2, 1}},                      // Stand
    {0, 4, {3, 4, 5, 4}},                      // WalkLeft
    {0, 4, {3, 4, 5, 4}},                      // WalkRight
    {1, 3, {6, 7, 0}},                         // Punch
    {3, 5, {5, 20, 21, 8, 0}},                 // Kick
    {3, 5, {10, 21, 18, 24, 0}},               // Throw
    {1, 3, {12, 0, 0}},                        // Hurt
    {4, 6, {12, 12, 12, 12, 0, 0}},            // Knockback
    {2, 4, {10, 9, 0, 0}},                     // Thrown
    {2, 4, {12, 12, 0, 0}},                    // RingOut
    {6, 8, {13, 13, 13, 13, 13, 13, 11, 0}},   // Down
    {6, 8, {6, 10, 9, 14, 6, 6, 0, 0}},        // Special
    {7, 9, {6, 21, 24, 6, 14, 6, 6, 0, 0}},    // Special2
    {5, 7, {6, 11, 6, 14, 6, 0, 0}},           // Special3
    {6, 8, {6, 21, 24, 11, 14, 6, 0, 0}},      // Special4
};
// clang-format on

TEST(FillActionTables, DecodesEveryAction) {
  GameState s{};
  FillActionTables(s);
  for (int a = 0; a < kActions; ++a) {
    EXPECT_EQ(s.CancelAt[a], kExpected[a].cancel_at) << "action " << a;
    EXPECT_EQ(s.ActLen[a], kExpected[a].length) << "action " << a;
    for (int f = 0; f < kSeqFrames; ++f) {
      const int want = f < kExpected[a].length ? kExpected[a].seq[f] : 0;
      EXPECT_EQ(s.Seq[f][a], want) << "action " << a << " frame " << f;
    }
  }
}

TEST(FillActionTables, ReadsThePoseStringStraightThrough) {
  GameState s{};
  FillActionTables(s);
  EXPECT_EQ(s.KeyCode, 82);
  for (int f = 0; f < kSeqFrames; ++f) {
    EXPECT_EQ(s.Seq[f][15], 0);
    EXPECT_EQ(s.Seq[f][16], 0);
  }
}

}  // namespace
}  // namespace knl
