// The web page's handlers without a browser: the key map, the held keys, and
// replays of simulator runs from the page's address.
#include <gtest/gtest.h>

#include <string>

#include "support/fixtures.h"
#include "web/held_keys.h"
#include "web/keymap.h"
#include "web/page.h"

namespace knl::web {
namespace {

TEST(WebKeymap, PhysicalKeysGiveTheirVirtualKeyCodes) {
  const struct {
    const char* code;
    int vk;
  } cases[] = {
      {"Numpad0", 96}, {"Numpad1", 97},  {"Numpad7", 103}, {"Numpad9", 105},   {"KeyA", 65},  {"KeyD", 68},
      {"KeyX", 88},    {"KeyZ", 90},     {"Digit1", 0},    {"NumpadEnter", 0}, {"Numpad", 0}, {"Numpad10", 0},
      {"Keya", 0},     {"ArrowLeft", 0}, {"", 0},          {"KeyAA", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(VirtualKey(c.code), c.vk) << c.code;
}

TEST(WebHeldKeys, RepeatsPressAgainAndReleaseAllLetsEveryHeldKeyGo) {
  GameState s{};
  HeldKeys held;
  held.Press(s, 102);  // keypad 6
  held.Press(s, 97);   // keypad 1
  held.Release(s, 102);
  EXPECT_EQ(s.KeyAct[0], 0) << "releasing any of a fighter's keys clears its request";
  held.Press(s, 97);  // the held key repeats
  EXPECT_EQ(s.KeyAct[0], 3);
  held.Press(s, 71);  // G
  held.ReleaseAll(s);
  EXPECT_EQ(s.KeyAct[0], 0);
  EXPECT_EQ(s.KeyAct[1], 0);
  EXPECT_FALSE(held.Held(97));
  EXPECT_FALSE(held.Held(71));
}

TEST(WebReplay, AddressParametersAreTheSimulatorsOptions) {
  sim::Options o;
  bool active = true;
  std::string error;
  ASSERT_TRUE(ParseReplay({}, &o, &active, &error));
  EXPECT_FALSE(active);
  ASSERT_TRUE(ParseReplay({{"from", "mail"}}, &o, &active, &error)) << "other parameters are the page's";
  EXPECT_FALSE(active);

  ASSERT_TRUE(ParseReplay({{"seed", "5"},
                           {"p1", "zan"},
                           {"cpu", "2p"},
                           {"select-ticks", "0"},
                           {"stop", "9"},
                           {"keys", "bout.keys"}},
                          &o, &active, &error))
      << error;
  EXPECT_TRUE(active);
  EXPECT_EQ(o.seed, 5u);
  EXPECT_EQ(o.p1, 2);
  EXPECT_EQ(o.cpu, 2);
  EXPECT_EQ(o.select_ticks, 0);
  EXPECT_EQ(o.ticks, 9);
  EXPECT_EQ(o.keys_file, "bout.keys");

  EXPECT_FALSE(ParseReplay({{"cpu", "all"}}, &o, &active, &error));
  EXPECT_EQ(error, "--cpu wants none, 1p, 2p or watch, not \"all\"");
  EXPECT_FALSE(ParseReplay({{"stop", "0"}}, &o, &active, &error));
  EXPECT_EQ(error, "--ticks wants a whole number 1..1000000000000, not \"0\"");
}

class WebPage : public ::testing::Test {
 protected:
  void Start(const Parameters& parameters, const std::string& keys = "") {
    std::string error;
    ASSERT_TRUE(page.Configure(parameters, &error)) << error;
    ASSERT_TRUE(page.SetKeyScript(keys, &error)) << error;
    ASSERT_TRUE(page.Start(test::FixtureSheetFile(), &error)) << error;
  }
  const Controls& controls() { return page.Core().controls; }

  test::RecordingShell shell;
  Page page{shell};
};

TEST_F(WebPage, AReplayBeginsAfterItsSelectionTicksWithItsSettingsAndStopsAfterItsTicks) {
  Start({{"select-ticks", "2"}, {"cpu", "watch"}, {"p1", "myu"}, {"p2", "zan"}, {"stop", "5"}});
  page.Timer2();
  EXPECT_TRUE(controls().Timer2);
  page.Timer2();
  EXPECT_TRUE(controls().Timer1) << "the bout begins after the second selection tick";
  EXPECT_FALSE(controls().Timer2);
  EXPECT_EQ(page.Core().s.Cpu[0], 1);
  EXPECT_EQ(page.Core().s.Cpu[1], 1);
  EXPECT_EQ(page.Core().s.Chara[0], 1);
  EXPECT_EQ(page.Core().s.Chara[1], 2);
  for (int k = 0; k < 5; ++k) page.Timer1();
  EXPECT_FALSE(controls().Timer1);
  EXPECT_EQ(page.FightTicks(), 5);
  page.Timer1();
  EXPECT_EQ(page.FightTicks(), 5) << "a tick after the timer stopped does nothing";
}

TEST_F(WebPage, AReplayDeliversEachScriptedKeyBeforeItsTick) {
  Start({{"select-ticks", "0"}, {"keys", "bout.keys"}}, "2 down 100\n3 up 100\n");
  ASSERT_TRUE(controls().Timer1) << "no selection ticks: the bout begins at start-up";
  const int expected[] = {0, 1, 0};
  for (int request : expected) {
    page.Timer1();
    EXPECT_EQ(page.Core().s.KeyAct[0], request) << "tick " << page.FightTicks();
  }
}

TEST_F(WebPage, ABadKeyScriptIsNamedByItsAddressAndLine) {
  std::string error;
  ASSERT_TRUE(page.Configure({{"keys", "k.txt"}}, &error));
  EXPECT_FALSE(page.SetKeyScript("1 down 100\n2 sideways 100\n", &error));
  EXPECT_EQ(error.rfind("k.txt:2: ", 0), 0u) << error;
}

TEST_F(WebPage, WithoutAReplayThePageIsTheGame) {
  Start({});
  for (int k = 0; k < 10; ++k) page.Timer2();
  EXPECT_TRUE(controls().Timer2) << "nobody starts a bout but the user";
  page.Click(Item::player1, 2);
  EXPECT_EQ(page.Core().s.Chara[0], 2);
  page.Click(Item::begin, 0);
  EXPECT_TRUE(controls().Timer1);
  page.KeyDown(100);
  page.ReleaseAll();
  EXPECT_EQ(page.Core().s.KeyAct[0], 0);
}

}  // namespace
}  // namespace knl::web
