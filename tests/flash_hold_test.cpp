// The flash hold both shells share: the second present of one handler keeps
// the first frame on the screen 40 ms from its present, once per handler.
#include "engine/flash_hold.h"

#include <gtest/gtest.h>

#include <vector>

namespace knl {
namespace {

struct HoldCase {
  const char* name;
  std::vector<double> presents;  // the clock at each present of one handler
  std::vector<double> holds;     // what each present is told to wait
};

TEST(FlashHoldTest, OnlyTheSecondPresentOfAHandlerWaits) {
  const HoldCase cases[] = {
      {"one present, an ordinary tick", {5}, {0}},
      {"the flash at once", {100, 100}, {0, 40}},
      {"the flash after some drawing", {100, 115}, {0, 25}},
      {"a slow second present waits no more", {100, 150}, {0, 0}},
      {"a third present waits no more", {0, 0, 0}, {0, 40, 0}},
  };
  for (const HoldCase& c : cases) {
    FlashHold hold;
    hold.BeginHandler();
    std::vector<double> got;
    for (double now : c.presents) got.push_back(hold.Present(now));
    EXPECT_EQ(got, c.holds) << c.name;
    EXPECT_EQ(hold.PresentsInHandler(), static_cast<int>(c.presents.size())) << c.name;
  }
}

TEST(FlashHoldTest, EachHandlerStartsAfreshAndHoldsAreCounted) {
  FlashHold hold;
  for (int handler = 0; handler < 3; ++handler) {
    hold.BeginHandler();
    EXPECT_EQ(hold.PresentsInHandler(), 0);
    hold.Present(handler * 70.0);
    EXPECT_EQ(hold.Present(handler * 70.0), kFlashHoldMs) << "handler " << handler;
  }
  EXPECT_EQ(hold.Holds(), 3);
  hold.BeginHandler();
  hold.Present(1000);
  EXPECT_EQ(hold.Holds(), 3) << "a single present is no flash";
}

}  // namespace
}  // namespace knl
