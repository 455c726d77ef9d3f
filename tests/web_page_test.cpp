// The web page's handlers without a browser: the key map, the game pads, and
// replays of simulator runs from the page's address.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "input/key_bindings.h"
#include "sound/bank.h"
#include "support/fixtures.h"
#include "tools/sim/simulator.h"
#include "web/keymap.h"
#include "web/pad_layout.h"
#include "web/page.h"

namespace knl::web {
namespace {

// The whole name has to match. A keypad digit gives 96 plus the digit, so Numpad7 is 103, and a
// capital letter gives its ASCII code, so KeyX is 88. Extra characters (Numpad10, KeyAA), a
// lower-case letter or another kind of key give 0.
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

// The scale is 32767 with rounding to the nearest whole number: 0.3 makes 9830.1 and so 9830, and
// -0.5 makes -16383.5, which rounds away from zero to -16384. Finite values past the ends are
// clamped, but NaN and the infinities count as a centred stick.
TEST(WebPads, TheLeftStickComesOnTheDesktopsScale) {
  const struct {
    double x;
    int value;
  } cases[] = {{0, 0},     {1, 32767},   {-1, -32767}, {0.3, 9830},   {-0.5, -16384},
               {7, 32767}, {-7, -32767}, {NAN, 0},     {INFINITY, 0}, {-INFINITY, 0}};
  for (const auto& c : cases) EXPECT_EQ(StickValue(c.x), c.value) << c.x;
}

TEST(WebReplay, AddressParametersAreTheSimulatorsOptions) {
  run::Options o;
  // Starts as true so that the first EXPECT_FALSE proves ParseReplay writes the flag even when
  // there are no parameters.
  bool active = true;
  std::string error;
  ASSERT_TRUE(ParseReplay({}, &o, &active, &error));
  EXPECT_FALSE(active);
  ASSERT_TRUE(ParseReplay({{"from", "mail"}}, &o, &active, &error)) << "other parameters are the page's";
  EXPECT_FALSE(active);

  // The address says "stop" where the simulator says --ticks, and fighter names become numbers,
  // zan being 2. One simulator option is enough to make the run a replay.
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
  // The message names the simulator's own option, --ticks, although the address used "stop".
  EXPECT_FALSE(ParseReplay({{"stop", "0"}}, &o, &active, &error));
  EXPECT_EQ(error, "--ticks wants a whole number 1..1000000000000, not \"0\"");
}

class WebPage : public ::testing::Test {
 protected:
  // Brings the page up in the order it needs: settings, then the key script, whose errors carry
  // the file name given in the settings, then the sprite sheet. It returns void because ASSERT
  // macros work only in void functions.
  void Start(const Parameters& parameters, const std::string& keys = "") {
    std::string error;
    ASSERT_TRUE(page.Configure(parameters, &error)) << error;
    ASSERT_TRUE(page.SetKeyScript(keys, &error)) << error;
    ASSERT_TRUE(page.Start(test::FixtureSheetFile(), &error)) << error;
  }
  // The enabled flags of the two timers tell the phase: Timer2 runs during selection and Timer1
  // during a bout.
  const Controls& controls() { return page.Core().controls; }

  // Declared before the page, which is built on a reference to it, so that it is constructed first
  // and destroyed last.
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
  // "watch" hands both seats to the computer, so both flags are set.
  EXPECT_EQ(page.Core().s.Cpu[0], 1);
  EXPECT_EQ(page.Core().s.Cpu[1], 1);
  EXPECT_EQ(page.Core().s.Chara[0], 1);
  EXPECT_EQ(page.Core().s.Chara[1], 2);
  // These five ticks use up "stop", so the fifth one turns Timer1 off by itself.
  for (int k = 0; k < 5; ++k) page.Timer1();
  EXPECT_FALSE(controls().Timer1);
  EXPECT_EQ(page.FightTicks(), 5);
  page.Timer1();
  EXPECT_EQ(page.FightTicks(), 5) << "a tick after the timer stopped does nothing";
}

TEST_F(WebPage, AReplayDeliversEachScriptedKeyBeforeItsTick) {
  Start({{"select-ticks", "0"}, {"keys", "bout.keys"}}, "2 down 100\n3 up 100\n");
  ASSERT_TRUE(controls().Timer1) << "no selection ticks: the bout begins at start-up";
  // Key 100 is Player 1's walk left. Tick 1 comes before the script's first line, tick 2 already
  // sees the press and tick 3 already sees the release, so a key acts in the tick it is written
  // for, not in the one after.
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
  // Searching backwards from position 0 can match only at the start, so this checks the prefix and
  // leaves the rest of the message free.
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
  // The key goes down and is never released on its own; ReleaseAll alone must clear the request.
  page.KeyDown(100);
  page.ReleaseAll();
  EXPECT_EQ(page.Core().s.KeyAct[0], 0);
}

// window.knlTrace() of a scripted run is the simulator's --trace of that run,
// line for line: the keys, the random numbers and the state of every tick,
// the bout's end with its message, watch mode's computer play included.
TEST_F(WebPage, TheTraceOfARunIsTheSimulatorsTrace) {
  const std::string script = "3 down 100\n9 up 100\n10 down 97\n12 up 97\n14 down 71\n30 up 71\n";
  const std::string keys_file = ::testing::TempDir() + "web_trace_keys.txt";
  // The temporary stream is closed at the end of this statement, so the script is complete on disk
  // before the simulator opens it.
  std::ofstream(keys_file) << script;
  const struct {
    const char* cpu;
    const char* ticks;
  } cases[] = {{"none", "40"}, {"watch", "100000"}};
  // The first case is cut off by its tick limit. The second has a limit beyond the 5000 ticks
  // played below, so its bout has to end by itself.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cpu);
    // Each case gets its own page and shell, so that no trace, key or random state carries over
    // from the case before.
    test::RecordingShell fresh_shell;
    Page fresh{fresh_shell};
    std::string error;
    ASSERT_TRUE(fresh.Configure({{"seed", "7"},
                                 {"p1", "zan"},
                                 {"p2", "myu"},
                                 {"cpu", c.cpu},
                                 {"select-ticks", "2"},
                                 {"keys", "k.txt"},
                                 {"stop", c.ticks}},
                                &error))
        << error;
    ASSERT_TRUE(fresh.SetKeyScript(script, &error)) << error;
    ASSERT_TRUE(fresh.Start(test::FixtureSheetFile(), &error)) << error;
    for (int k = 0; k < 2; ++k) fresh.Timer2();
    for (int k = 0; k < 5000 && fresh.Core().controls.Timer1; ++k) fresh.Timer1();

    // The same run spelled out by hand instead of through ParseReplay, so a wrong translation of
    // the address shows up as a difference in the traces. Here zan is 2, myu is 1, and cpu is 3
    // for both seats or 0 for neither.
    run::Options o;
    o.seed = 7;
    o.sheet = test::FixtureSheetFile();
    o.p1 = 2;
    o.p2 = 1;
    o.cpu = std::string(c.cpu) == "watch" ? 3 : 0;
    o.select_ticks = 2;
    o.keys_file = keys_file;
    o.ticks = std::stoll(c.ticks);
    o.output = run::Output::Trace;
    std::ostringstream out;
    sim::Summary summary;
    ASSERT_EQ(sim::RunSimulation(o, out, &summary, &error), sim::kExitOk) << error;
    EXPECT_EQ(fresh.Trace(), out.str());
    // Guards against two traces that agree but stop short. The comma after 40 keeps the search
    // from matching a longer number such as 400.
    EXPECT_NE(fresh.Trace().find(c.ticks == std::string("40") ? "\"tick\":40," : "\"event\":\"end\""),
              std::string::npos);
  }
}

// The browser's pads, by their index in navigator.getGamepads(), and their
// buttons by the "standard" layout's indices.
TEST_F(WebPage, EachStandardButtonOfEitherSeatRequestsItsAction) {
  Start({});
  // Seats go by the order of connection, not by index: pad 3 comes first and plays Player 1, pad 0
  // plays Player 2.
  page.PadConnected(3);
  page.PadConnected(0);
  // Action 0 means the button requests nothing, which also holds for the index -1. Button 9 is
  // left out because it is Start, which begins a bout instead of requesting an action.
  const struct {
    int index;
    Int action;
  } cases[] = {{0, Punch}, {1, Kick}, {2, Throw}, {3, Special}, {14, WalkLeft}, {15, WalkRight},
               {4, 0},     {8, 0},    {12, 0},    {13, 0},      {16, 0},        {-1, 0}};
  for (const auto& c : cases) {
    for (int p = 0; p < 2; ++p) {
      page.PadButtonChanged(p == 0 ? 3 : 0, c.index, true);
      EXPECT_EQ(page.Core().s.KeyAct[p], c.action) << "button " << c.index << ", player " << p + 1;
      // The other seat must stay idle, or one pad would be steering both players.
      EXPECT_EQ(page.Core().s.KeyAct[1 - p], 0) << "button " << c.index << ", player " << p + 1;
      page.PadButtonChanged(p == 0 ? 3 : 0, c.index, false);
      EXPECT_EQ(page.Core().s.KeyAct[p], 0);
    }
  }
}

TEST_F(WebPage, PadsTakeSeatsInTurnAndTheTitleSaysWhich) {
  std::vector<std::string> captions;
  // Registered before Start so that a caption sent during start-up would be recorded too; the list
  // expected below has none.
  page.OnCaption([&](const std::string& caption) { captions.push_back(caption); });
  Start({});
  page.PadConnected(1);
  page.PadConnected(0);
  page.PadConnected(2);  // waits
  page.PadButtonChanged(2, 0, true);
  EXPECT_EQ(page.Core().s.KeyAct[0], 0);
  EXPECT_EQ(page.Core().s.KeyAct[1], 0);
  page.PadStickChanged(1, -0.9);
  EXPECT_EQ(page.Core().s.KeyAct[0], WalkLeft);
  page.PadDisconnected(1);
  EXPECT_EQ(page.Core().s.KeyAct[0], 0) << "an unplugged pad lets go of what it held";
  EXPECT_EQ(page.Pads().SeatOf(2), 0) << "the waiting pad takes the free seat";
  page.PadDisconnected(2);
  page.PadDisconnected(0);
  // Five captions for six changes: the waiting pad's arrival sends none. When pad 1 leaves, pad 2
  // takes its seat at once, so "pad, pad" comes a second time, and with the last pad gone the
  // title is the bare name again.
  EXPECT_EQ(captions, (std::vector<std::string>{
                          "KARSTEneLUMDRA \u2014 1P: pad, 2P: keys", "KARSTEneLUMDRA \u2014 1P: pad, 2P: pad",
                          "KARSTEneLUMDRA \u2014 1P: pad, 2P: pad", "KARSTEneLUMDRA \u2014 1P: keys, 2P: pad",
                          "KARSTEneLUMDRA"}));
}

TEST_F(WebPage, AHeldPadInputGoesOnWhenTheKeyboardIsLetGo) {
  Start({});
  page.PadConnected(0);
  page.PadButtonChanged(0, 15, true);
  // Keyboard and pad are held side by side for one player, so letting go of the key must uncover
  // the pad's walk and not clear the request.
  page.KeyDown(97);  // keypad 1 on the keyboard
  page.KeyUp(97);
  EXPECT_EQ(page.Core().s.KeyAct[0], WalkRight) << "the pad's walk goes on after the key's release";
  page.KeyDown(103);
  page.ReleaseAll();  // the page lost the keyboard
  EXPECT_EQ(page.Core().s.KeyAct[0], WalkRight);
}

TEST_F(WebPage, StartBeginsABoutWhereF2Would) {
  Start({});
  page.PadConnected(0);
  page.PadConnected(1);
  page.PadConnected(2);
  // Button 9 is Start. Pads 0 and 1 have the seats, so pad 2 is the one waiting; Player 2's pad
  // may begin the bout as well as Player 1's.
  page.PadButtonChanged(2, 9, true);
  EXPECT_FALSE(controls().Timer1) << "a waiting pad's Start does nothing";
  page.PadButtonChanged(1, 9, true);
  EXPECT_TRUE(controls().Timer1);
}

TEST_F(WebPage, TheKeyDialogEditsACopyThatOkKeepsAndTheStorageRestores) {
  Start({});
  EXPECT_EQ(page.BoundCode("Numpad4"), 100);
  EXPECT_EQ(page.BoundCode("KeyJ"), 0);
  page.BeginKeySettings();
  KeySettingsEditor& e = page.Editor();
  // Cells are addressed by player, action and column, counted from 0: action 0 is walk left, 2 is
  // punch and 3 is kick.
  EXPECT_EQ(e.Cell(0, 0, KeySettingsEditor::kFirstKey), "keypad 4");
  EXPECT_EQ(e.BindKey(0, 0, KeySettingsEditor::kFirstKey, "KeyJ"), "J is Player 1's walk left");
  // A key serves one action at a time, so binding X here takes it away from Player 2's punch, and
  // the message says so.
  EXPECT_EQ(e.BindKey(0, 3, KeySettingsEditor::kSecondKey, "KeyX"),
            "X was Player 2's punch; now Player 1's kick");
  EXPECT_EQ(e.BindKey(0, 3, KeySettingsEditor::kFirstKey, "Escape"),
            "That key stays with the page (menus, F2, F3, F4); choose another.");
  // Buttons are exchanged, not just taken: North (3) was the special and South (0) the punch, so
  // the special gets South and neither action is left without a button.
  EXPECT_EQ(e.BindButton(1, 2, 3),
            "North button was Player 2's special; now Player 2's punch, and Player 2's special "
            "takes South button");
  EXPECT_EQ(e.BindButton(1, 2, 9), "") << "Start stays Start";
  EXPECT_EQ(e.Cell(1, 2, KeySettingsEditor::kPad), "North button");
  EXPECT_EQ(e.Cell(9, 0, 0), "");
  EXPECT_EQ(page.BoundCode("KeyJ"), 0) << "nothing changes before OK";

  const std::string kept = page.CommitKeySettings();
  EXPECT_EQ(page.BoundCode("KeyJ"), 100);
  // Goes through the binding: the physical J now stands for code 100, which is Player 1's walk
  // left.
  page.PhysicalKeyDown(PhysicalKeyNamed("KeyJ"));
  EXPECT_EQ(page.Core().s.KeyAct[0], WalkLeft);
  page.PhysicalKeyUp(PhysicalKeyNamed("KeyJ"));
  page.PhysicalKeyDown(PhysicalKeyNamed("Numpad4"));
  EXPECT_EQ(page.Core().s.KeyAct[0], 0) << "keypad 4 plays nothing now";
  page.PadConnected(0);
  page.PadConnected(1);
  page.PadButtonChanged(1, 3, true);
  EXPECT_EQ(page.Core().s.KeyAct[1], Punch) << "Player 2's North punches now";

  // A reload reads the kept text back; a broken one gives the defaults and one line.
  test::RecordingShell other_shell;
  Page reloaded(other_shell);
  EXPECT_EQ(reloaded.LoadKeySettings(kept), "");
  EXPECT_TRUE(reloaded.Bindings() == page.Bindings());
  // One key bound twice spoils the whole text: nothing of it is used, and the earlier bindings
  // give way to the defaults.
  EXPECT_EQ(reloaded.LoadKeySettings("1p.punch = KeyJ\n1p.kick = KeyJ\n"),
            "the kept keys: KeyJ is bound twice: Player 1's punch and Player 1's kick; playing with the "
            "default keys");
  EXPECT_TRUE(reloaded.Bindings() == KeyBindings::Defaults());
  EXPECT_EQ(reloaded.LoadKeySettings(""), "");
}

}  // namespace
}  // namespace knl::web

namespace knl::web {
namespace {

// Each sound as the page's Web Audio gets it: its slot, from its start.
struct Slots final : sound::VoiceOut {
  // Returns the number of sounds so far as the voice's number, so the first voice is 1 and no
  // voice is 0.
  std::uint32_t Start(const sound::SoundEvent& e, int skip) override {
    slots.push_back(sound::Bank::SlotOf(e));
    EXPECT_GE(e.pan, -256);
    EXPECT_LE(e.pan, 256);
    EXPECT_EQ(skip, 0);
    return static_cast<std::uint32_t>(slots.size());
  }
  void Stop(std::uint32_t) override { ADD_FAILURE() << "offline nothing is taken back"; }
  std::vector<int> slots;
};

// The page's sounds: a click for a menu choice, the banner's letters in the
// bout, each by its number in the sound bank, the knock-out before the result's box.
TEST_F(WebPage, MenuChoicesAndTheBannerAreHeardByTheirBankSlots) {
  Start({});
  Slots out;
  page.SoundThrough(out);
  std::vector<int>& slots = out.slots;
  page.Click(Item::player1, 1);
  ASSERT_EQ(slots.size(), 1u);
  EXPECT_EQ(slots[0], sound::Bank::SlotOf(sound::SoundEvent{}));
  page.Click(Item::begin, 0);
  // Thirteen ticks are enough for all the banner's letters to be heard, each of them once and in
  // order.
  for (int k = 0; k < 13; ++k) page.Timer1();
  ASSERT_EQ(slots.size(), 1u + sound::kLetters);
  sound::SoundEvent letter;
  letter.sound = sound::Sound::Letter;
  for (int n = 0; n < sound::kLetters; ++n) {
    letter.variant = static_cast<std::int8_t>(n);
    EXPECT_EQ(slots[1 + n], sound::Bank::SlotOf(letter)) << "letter " << n;
  }
  // A tick is heard once, even when its result's box asks for it first.
  page.HearTick();
  EXPECT_EQ(slots.size(), 1u + sound::kLetters);
}

// As the page's own shell: the running tick is heard as a result's box opens.
struct HearingShell final : Shell {
  // Hears the tick before the box counts as shown, which puts the knock-out's sound ahead of the
  // result.
  void ShowMessage(const std::string&, const std::string&) override {
    if (page) page->HearTick();
    ++messages;
  }
  // Set after construction, because the page needs the shell first; until then a message is only
  // counted.
  Page* page = nullptr;
  int messages = 0;
};

// A replay played on the page sounds as its bout did when the page played it:
// the same sounds in the same order, the knock-out's included.
TEST(WebPageSound, AReplaySoundsAsItsBout) {
  // Needs the game's real sheet and not the fixture's, so the test is skipped where that file is
  // absent.
  if (!std::filesystem::exists(kSheetFile))
    GTEST_SKIP() << "no " << kSheetFile << " here to play a replay on";
  std::string error;
  HearingShell live_shell;
  Page live(live_shell);
  live_shell.page = &live;
  Slots heard_live;
  live.SoundThrough(heard_live);
  ASSERT_TRUE(live.Configure({{"seed", "7"}, {"p1", "zan"}, {"p2", "myu"}, {"cpu", "watch"}}, &error) &&
              live.Start(kSheetFile, &error))
      << error;
  for (int k = 0; k < 10 && !live.Core().controls.Timer1; ++k) live.Timer2();  // the run's selection ticks
  ASSERT_TRUE(live.Core().controls.Timer1) << "the bout did not begin";
  // Drops what was heard during selection, since the replay plays only the bout.
  heard_live.slots.clear();
  // The limit turns a bout that never ends into a failure below instead of a hanging test.
  for (int k = 0; k < 20000 && live.Core().controls.Timer1; ++k) live.Timer1();
  ASSERT_FALSE(live.Core().controls.Timer1) << "the bout did not end";

  run::Options o;
  o.seed = 7;
  o.p1 = 2;
  o.p2 = 1;
  o.cpu = 3;
  o.output = run::Output::Quiet;
  o.save_replay_file = ::testing::TempDir() + "web_page_sound.knlr";
  std::ostringstream out;
  sim::Summary summary;
  ASSERT_EQ(sim::RunSimulation(o, out, &summary, &error), sim::kExitOk) << error;
  HearingShell shell;
  Page page(shell);
  shell.page = &page;
  Slots heard;
  page.SoundThrough(heard);
  // No replay comes from the address here; the bout comes from the file that Play opens.
  ASSERT_TRUE(page.Configure({}, &error) && page.Start(kSheetFile, &error)) << error;
  ASSERT_EQ(page.Watch().Play(o.save_replay_file), "");
  for (int k = 0; k < 20000 && page.Watch().Playing(); ++k) page.Timer1();
  ASSERT_FALSE(page.Watch().Playing()) << "the replay did not end";
  EXPECT_EQ(shell.messages, 1) << "the result";
  // Two silent runs would compare equal, so the replay must have made some sound.
  EXPECT_FALSE(heard.slots.empty());
  EXPECT_EQ(heard.slots, heard_live.slots);
}

}  // namespace
}  // namespace knl::web
