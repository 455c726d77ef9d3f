// The pad rules without a window or a device: seats, the mapping to each
// player's key codes, the stick's dead zone and the repeat of held inputs.
#include "input/gamepad.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "engine/keyboard.h"
#include "engine/state.h"
#include "input/key_bindings.h"
#include "input/key_route.h"

namespace knl {
namespace {

// Stands in for a shell: the pads of a real key route, whose keys this
// records and hands to the game's key handlers.
class FakeWindow final : public RouteEvents, public KeySink {
 public:
  FakeWindow() { route.SendTo(this); }
  void Key(int code, bool down) override {
    log.push_back((down ? "down " : "up ") + std::to_string(code));
    if (down) {
      KeyDown(s, code);
    } else {
      KeyUp(s, code);
    }
  }
  void StartPressed() override { ++starts; }
  void PadsChanged(const std::string& caption) override { captions.push_back(caption); }

  // A key of the keyboard, through the same route.
  void KeyboardUp(int code) { route.KeyUp(code); }

  GameState s{};
  KeyRoute route{s, *this};
  Gamepads& pads = route.MutablePads();
  std::vector<std::string> log;
  std::vector<std::string> captions;
  int starts = 0;
};

constexpr int kPad1 = 11, kPad2 = 22, kPad3 = 33;

struct ButtonCase {
  PadButton button;
  Int action;
};

TEST(GamepadTest, EachButtonOfEitherSeatRequestsItsAction) {
  const ButtonCase cases[] = {{PadButton::kDpadLeft, WalkLeft}, {PadButton::kDpadRight, WalkRight},
                              {PadButton::kSouth, Punch},       {PadButton::kEast, Kick},
                              {PadButton::kWest, Throw},        {PadButton::kNorth, Special}};
  FakeWindow w;
  w.pads.Connect(kPad1);
  w.pads.Connect(kPad2);
  for (const ButtonCase& c : cases) {
    for (int player = 0; player < 2; ++player) {
      const int pad = player == 0 ? kPad1 : kPad2;
      w.pads.Button(pad, c.button, true);
      EXPECT_EQ(w.s.KeyAct[player], c.action) << "player " << player + 1 << ", button " << int(c.button);
      EXPECT_EQ(w.s.KeyAct[1 - player], 0) << "the other player's request is untouched";
      w.pads.Button(pad, c.button, false);
      EXPECT_EQ(w.s.KeyAct[player], 0);
    }
  }
}

TEST(GamepadTest, PadsSendTheCodesOfTheirPlayersKeys) {
  FakeWindow w;
  w.pads.Connect(kPad1);
  w.pads.Connect(kPad2);
  const PadButton order[] = {PadButton::kDpadLeft, PadButton::kDpadRight, PadButton::kSouth,
                             PadButton::kEast,     PadButton::kWest,      PadButton::kNorth};
  for (int pad : {kPad1, kPad2})
    for (PadButton b : order) w.pads.Button(pad, b, true);
  std::vector<std::string> downs;
  for (const std::string& line : w.log)
    if (line.rfind("down", 0) == 0 && std::find(downs.begin(), downs.end(), line) == downs.end())
      downs.push_back(line);
  EXPECT_EQ(downs,
            (std::vector<std::string>{"down 100", "down 102", "down 97", "down 98", "down 101", "down 103",
                                      "down 68", "down 71", "down 88", "down 67", "down 70", "down 69"}));
}

TEST(GamepadTest, StartBeginsOnPressOnlyAndOnlyFromASeatedPad) {
  FakeWindow w;
  w.pads.Connect(kPad1);
  w.pads.Connect(kPad2);
  w.pads.Connect(kPad3);  // waits
  w.pads.Button(kPad1, PadButton::kStart, true);
  w.pads.Button(kPad1, PadButton::kStart, false);
  w.pads.Button(kPad3, PadButton::kStart, true);
  EXPECT_EQ(w.starts, 1);
  EXPECT_EQ(w.s.KeyAct[0], 0);
}

// The stick's x position in a row of moves, and the request after each.
struct StickCase {
  const char* name;
  std::vector<int> values;
  std::vector<Int> requests;
};

void PrintTo(const StickCase& c, std::ostream* out) {
  *out << c.name;
}

class StickTest : public testing::TestWithParam<StickCase> {};

TEST_P(StickTest, WalksOutsideTheDeadZoneWithoutChattering) {
  const StickCase& c = GetParam();
  FakeWindow w;
  w.pads.Connect(kPad1);
  std::vector<Int> requests;
  for (int value : c.values) {
    w.pads.StickX(kPad1, value);
    requests.push_back(w.s.KeyAct[0]);
  }
  EXPECT_EQ(requests, c.requests) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Stick, StickTest,
    testing::Values(
        StickCase{"inside the dead zone nothing", {0, 5000, -5000, 10922, -10922, 0}, {0, 0, 0, 0, 0, 0}},
        StickCase{"a third of the way walks", {10923, 0, -10923, 0}, {WalkRight, 0, WalkLeft, 0}},
        StickCase{"full travel both ways", {32767, -32768, 0}, {WalkRight, WalkLeft, 0}},
        StickCase{"wobbling near the edge keeps walking",
                  {12000, 9000, 11500, 8200, 12000},
                  {WalkRight, WalkRight, WalkRight, WalkRight, WalkRight}},
        StickCase{"back inside a quarter stops", {-12000, -9000, -8191, -9000}, {WalkLeft, WalkLeft, 0, 0}},
        StickCase{"one jump across turns round", {-20000, 20000}, {WalkLeft, WalkRight}}),
    [](const testing::TestParamInfo<StickCase>& info) {
      std::string name = info.param.name;
      std::replace(name.begin(), name.end(), ' ', '_');
      return name;
    });

TEST(GamepadTest, StickAndDpadWalkTogetherAndEitherKeepsTheWalkWhenTheOtherLetsGo) {
  FakeWindow w;
  w.pads.Connect(kPad1);
  w.pads.StickX(kPad1, -30000);
  w.pads.Button(kPad1, PadButton::kDpadLeft, true);
  w.pads.StickX(kPad1, 0);
  EXPECT_EQ(w.s.KeyAct[0], WalkLeft) << "the D-pad still holds the walk";
  w.pads.Button(kPad1, PadButton::kDpadLeft, false);
  EXPECT_EQ(w.s.KeyAct[0], 0);
}

TEST(GamepadTest, ReleasingOneInputRepeatsTheLatestOneStillHeld) {
  FakeWindow w;
  w.pads.Connect(kPad1);
  w.pads.Button(kPad1, PadButton::kDpadLeft, true);
  w.pads.Button(kPad1, PadButton::kEast, true);
  w.pads.Button(kPad1, PadButton::kSouth, true);
  EXPECT_EQ(w.s.KeyAct[0], Punch);
  w.pads.Button(kPad1, PadButton::kSouth, false);
  EXPECT_EQ(w.s.KeyAct[0], Kick) << "the newest input still held";
  w.pads.Button(kPad1, PadButton::kDpadLeft, false);
  EXPECT_EQ(w.s.KeyAct[0], Kick);
  w.pads.Button(kPad1, PadButton::kEast, false);
  EXPECT_EQ(w.s.KeyAct[0], 0);
  EXPECT_EQ(w.log, (std::vector<std::string>{"down 100", "down 98", "down 97", "up 97", "down 98", "up 100",
                                             "down 98", "up 98"}));
}

TEST(GamepadTest, KeyboardReleaseOfThePlayersKeyRepeatsThePadsHeldInput) {
  FakeWindow w;
  w.pads.Connect(kPad1);
  w.pads.Connect(kPad2);
  w.pads.Button(kPad1, PadButton::kDpadRight, true);
  KeyDown(w.s, vk::kNumpad1);  // the same player's punch key on the keyboard
  EXPECT_EQ(w.s.KeyAct[0], Punch);
  w.KeyboardUp(vk::kNumpad1);
  EXPECT_EQ(w.s.KeyAct[0], WalkRight);

  KeyDown(w.s, vk::kX);  // Player 2's keyboard, whose pad holds nothing
  w.KeyboardUp(vk::kX);
  EXPECT_EQ(w.s.KeyAct[1], 0);
  w.KeyboardUp(vk::kC);  // a key of the other player does not repeat Player 1's walk
  EXPECT_EQ(w.log, (std::vector<std::string>{"down 102", "up 97", "down 102", "up 88", "up 67"}));
}

TEST(GamepadTest, SeatsGoInConnectionOrderAndAWaitingPadTakesTheFirstFreeSeat) {
  FakeWindow w;
  EXPECT_EQ(w.pads.Caption(), "KARSTEneLUMDRA");
  w.pads.Connect(kPad1);
  w.pads.Connect(kPad2);
  w.pads.Connect(kPad3);
  EXPECT_EQ(w.pads.SeatOf(kPad1), 0);
  EXPECT_EQ(w.pads.SeatOf(kPad2), 1);
  EXPECT_EQ(w.pads.SeatOf(kPad3), -1);
  w.pads.Button(kPad3, PadButton::kSouth, true);
  EXPECT_EQ(w.s.KeyAct[0], 0);
  EXPECT_EQ(w.s.KeyAct[1], 0) << "a waiting pad drives nobody";

  w.pads.Disconnect(kPad1);
  EXPECT_EQ(w.pads.SeatOf(kPad3), 0);
  w.pads.Button(kPad3, PadButton::kSouth, false);
  EXPECT_EQ(w.log, std::vector<std::string>{}) << "a release pressed before the seat sends nothing";
  w.pads.Button(kPad3, PadButton::kSouth, true);
  EXPECT_EQ(w.s.KeyAct[0], Punch);

  w.pads.Disconnect(kPad2);
  w.pads.Connect(kPad1);
  EXPECT_EQ(w.pads.SeatOf(kPad1), 1) << "seats stay; a new pad takes the free one";
  EXPECT_EQ(w.captions,
            (std::vector<std::string>{
                "KARSTEneLUMDRA \u2014 1P: pad, 2P: keys", "KARSTEneLUMDRA \u2014 1P: pad, 2P: pad",
                "KARSTEneLUMDRA \u2014 1P: pad, 2P: pad", "KARSTEneLUMDRA \u2014 1P: pad, 2P: keys",
                "KARSTEneLUMDRA \u2014 1P: pad, 2P: pad"}));
  w.pads.Disconnect(kPad1);
  w.pads.Disconnect(kPad3);
  EXPECT_EQ(w.captions.back(), "KARSTEneLUMDRA");
  w.pads.Disconnect(kPad3);                    // gone already
  w.pads.Button(99, PadButton::kSouth, true);  // never connected
  EXPECT_EQ(w.s.KeyAct[0], 0);
}

TEST(GamepadTest, UnpluggingReleasesEverythingThePadHeld) {
  FakeWindow w;
  w.pads.Connect(kPad1);
  w.pads.Connect(kPad2);
  w.pads.Button(kPad2, PadButton::kDpadLeft, true);
  w.pads.StickX(kPad2, -32768);
  w.pads.Button(kPad1, PadButton::kDpadRight, true);
  w.log.clear();
  w.pads.Disconnect(kPad2);
  EXPECT_EQ(w.s.KeyAct[1], 0);
  EXPECT_EQ(w.s.KeyAct[0], WalkRight) << "the other player goes on";
  EXPECT_EQ(w.log, (std::vector<std::string>{"up 68", "up 68"})) << "no repeat of what was let go";
  w.pads.Connect(kPad2);
  w.pads.StickX(kPad2, 0);
  EXPECT_EQ(w.log.size(), 2u) << "plugged in again it holds nothing";
}

TEST(GamepadTest, ReboundPlayTheMovesTheyAreBoundTo) {
  FakeWindow w;
  w.pads.Connect(kPad1);
  w.pads.Connect(kPad2);
  w.pads.Button(kPad1, PadButton::kSouth, true);
  KeyBindings b = KeyBindings::Defaults();
  b.BindButton(0, Move::kKick, PadButton::kSouth);      // Player 1: South kicks, East punches
  b.BindButton(0, Move::kWalkLeft, PadButton::kNorth);  // and North walks left
  w.pads.SetBindings(b);
  EXPECT_EQ(w.s.KeyAct[0], 0) << "what the pad held is let go under the old controls";
  w.pads.Button(kPad1, PadButton::kSouth, false);
  EXPECT_EQ(w.log.back(), "up 97") << "no second key-up for the button let go";

  const ButtonCase player1[] = {{PadButton::kSouth, Kick},
                                {PadButton::kEast, Punch},
                                {PadButton::kNorth, WalkLeft},
                                {PadButton::kDpadLeft, Special}};
  for (const ButtonCase& c : player1) {
    w.pads.Button(kPad1, c.button, true);
    EXPECT_EQ(w.s.KeyAct[0], c.action) << int(c.button);
    w.pads.Button(kPad1, c.button, false);
  }
  w.pads.StickX(kPad1, -20000);
  EXPECT_EQ(w.s.KeyAct[0], WalkLeft) << "the stick walks whatever the buttons do";
  w.pads.StickX(kPad1, 0);
  w.pads.Button(kPad2, PadButton::kSouth, true);
  EXPECT_EQ(w.s.KeyAct[1], Punch) << "Player 2's pad keeps its own controls";
}

TEST(GamepadTest, AWatchTakesPressesOfMoveControlsOnly) {
  FakeWindow w;
  w.pads.Connect(kPad1);
  std::vector<std::string> seen;
  bool take = true;
  w.pads.Watch([&](int player, PadButton button) {
    seen.push_back(std::to_string(player) + ":" + std::to_string(static_cast<int>(button)));
    return take;
  });
  w.pads.Button(kPad1, PadButton::kEast, true);
  EXPECT_EQ(w.s.KeyAct[0], 0) << "a press the watch takes plays nothing";
  w.pads.Button(kPad1, PadButton::kEast, false);
  EXPECT_TRUE(w.log.empty()) << "nor does its release";
  w.pads.Button(kPad1, PadButton::kStart, true);
  EXPECT_EQ(w.starts, 1) << "Start is no move's control";
  take = false;
  w.pads.Button(kPad1, PadButton::kSouth, true);
  EXPECT_EQ(w.s.KeyAct[0], Punch) << "a press the watch leaves plays on";
  w.pads.Watch(nullptr);
  w.pads.Button(kPad1, PadButton::kSouth, false);
  EXPECT_EQ(seen, (std::vector<std::string>{"0:1", "0:0"}));
}

}  // namespace
}  // namespace knl

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
