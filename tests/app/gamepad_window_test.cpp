// Pads in the game's window: SDL virtual pads, seen through SDL's controller
// part, drive the fighters through the same key handlers as the keyboard.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/gamepad_poll.h"
#include "app/window.h"
#include "devices/virtual_pad.h"
#include "engine/state.h"
#include "tests/app/window_test_main.h"
#include "tests/support/fixtures.h"

namespace knl {
namespace {

using test::VirtualPad;

QString Utf8(const char* text) {
  return QString::fromUtf8(text);
}

// Fight ticks much faster than the game's, so a whole bout fits in a test.
constexpr int kFastTickMs = 10;
// How long any one thing may take to reach the game: many polls, and the
// slowest poll while no pad is connected.
constexpr int kWaitMs = 2000;

class PadWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(w.Load(test::FixtureSheetFile()));
    w.Timer1().setInterval(kFastTickMs);
    // The window looks for pads once its first frame is shown.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.Pads().Started(); }, kWaitMs));
  }
  GameState& s() { return w.Core().s; }
  bool Seated(int player) {
    return QTest::qWaitFor([&] { return w.Pads().Pads().HasPad(player); }, kWaitMs);
  }
  // Starts a bout and waits until the FIGHT banner is over.
  void Fight() {
    w.begin()->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.Timer1().isActive() && s().Countdown == 0; }, kWaitMs));
  }
  bool RequestBecomes(int player, Int action) {
    return QTest::qWaitFor([&] { return s().KeyAct[player] == action; }, kWaitMs);
  }

  FrmKNL w;  // pads live in the tests, so they are unplugged before the window stops SDL
};

struct PadCase {
  const char* name;
  SDL_GameControllerButton button;  // SDL_CONTROLLER_BUTTON_INVALID: the stick, to stick_x
  int stick_x;
  Int action;
};

TEST_F(PadWindowTest, EachButtonAndDirectionOfBothSeatsReachesItsRequest) {
  const PadCase cases[] = {
      {"D-pad left", SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0, WalkLeft},
      {"D-pad right", SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0, WalkRight},
      {"stick left", SDL_CONTROLLER_BUTTON_INVALID, -32768, WalkLeft},
      {"stick right", SDL_CONTROLLER_BUTTON_INVALID, 32767, WalkRight},
      {"south", SDL_CONTROLLER_BUTTON_A, 0, Punch},
      {"east", SDL_CONTROLLER_BUTTON_B, 0, Kick},
      {"west", SDL_CONTROLLER_BUTTON_X, 0, Throw},
      {"north", SDL_CONTROLLER_BUTTON_Y, 0, Special},
  };
  VirtualPad pads[2];
  ASSERT_TRUE(pads[0].Plugged() && pads[1].Plugged()) << SDL_GetError();
  ASSERT_TRUE(Seated(0) && Seated(1));
  for (const PadCase& c : cases) {
    for (int player = 0; player < 2; ++player) {
      VirtualPad& pad = pads[player];
      const bool stick = c.button == SDL_CONTROLLER_BUTTON_INVALID;
      if (stick) {
        pad.StickX(c.stick_x);
      } else {
        pad.Set(c.button, true);
      }
      EXPECT_TRUE(RequestBecomes(player, c.action)) << c.name << " of pad " << player + 1;
      EXPECT_EQ(s().KeyAct[1 - player], 0) << c.name;
      if (stick) {
        pad.StickX(0);
      } else {
        pad.Set(c.button, false);
      }
      EXPECT_TRUE(RequestBecomes(player, 0)) << c.name << " let go, pad " << player + 1;
    }
  }
}

TEST_F(PadWindowTest, StickInsideTheDeadZoneDoesNothing) {
  VirtualPad pad;
  ASSERT_TRUE(Seated(0));
  for (int x : {9000, -9000, 10000, -10000}) {
    pad.StickX(x);
    QTest::qWait(20);  // many polls
    EXPECT_EQ(s().KeyAct[0], 0) << "stick at " << x;
  }
  pad.StickX(-16000);
  EXPECT_TRUE(RequestBecomes(0, WalkLeft)) << "and half way it walks";
}

TEST_F(PadWindowTest, TitleShowsWhichSeatsHaveAPad) {
  EXPECT_EQ(w.windowTitle(), Utf8("KARSTEneLUMDRA"));
  auto first = std::make_unique<VirtualPad>();
  ASSERT_TRUE(Seated(0));
  EXPECT_EQ(w.windowTitle(), Utf8("KARSTEneLUMDRA — 1P: pad, 2P: keys"));
  VirtualPad second;
  ASSERT_TRUE(Seated(1));
  EXPECT_EQ(w.windowTitle(), Utf8("KARSTEneLUMDRA — 1P: pad, 2P: pad"));
  first.reset();
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return w.windowTitle() == Utf8("KARSTEneLUMDRA — 1P: keys, 2P: pad"); }, kWaitMs))
      << w.windowTitle().toStdString();
  second.Unplug();
  EXPECT_TRUE(QTest::qWaitFor([&] { return w.windowTitle() == Utf8("KARSTEneLUMDRA"); }, kWaitMs));
}

TEST_F(PadWindowTest, StartBeginsABoutWhereF2Would) {
  VirtualPad pad;
  ASSERT_TRUE(Seated(0));
  w.setc()->popup(w.mapToGlobal(QPoint(0, 0)));  // an open menu takes F2 too
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.setc()->isVisible(); }, kWaitMs));
  pad.Set(SDL_CONTROLLER_BUTTON_START, true);
  QTest::qWait(50);
  EXPECT_FALSE(w.Timer1().isActive()) << "no bout starts under an open menu";
  pad.Set(SDL_CONTROLLER_BUTTON_START, false);
  w.setc()->close();
  QTest::qWait(50);
  pad.Set(SDL_CONTROLLER_BUTTON_START, true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.Timer1().isActive(); }, kWaitMs));
  EXPECT_FALSE(w.Timer2().isActive());
  EXPECT_FALSE(w.begin()->isEnabled());
  pad.Set(SDL_CONTROLLER_BUTTON_START, false);
  QTest::qWait(50);
  pad.Set(SDL_CONTROLLER_BUTTON_START, true);  // during the bout, as F2 would, nothing
  QTest::qWait(50);
  EXPECT_TRUE(w.Timer1().isActive());
  EXPECT_EQ(s().Over, 0);
}

TEST_F(PadWindowTest, PadPluggedInMidBoutDrivesItsFighterAndUnpluggedMidWalkStopsIt) {
  Fight();
  VirtualPad pad;
  ASSERT_TRUE(Seated(0));
  const Int from = s().X[0];
  pad.Set(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return s().X[0] <= from - 16; }, kWaitMs)) << "Player 1 walks left";
  pad.Unplug();
  ASSERT_TRUE(RequestBecomes(0, 0));
  ASSERT_TRUE(QTest::qWaitFor([&] { return s().Act[0] == Stand; }, kWaitMs));
  const Int stopped = s().X[0];
  QTest::qWait(10 * kFastTickMs);
  EXPECT_EQ(s().X[0], stopped) << "the fighter stands still";
  EXPECT_EQ(s().Act[0], Stand);
}

TEST_F(PadWindowTest, TwoPadsDriveTwoPlayersAtOnce) {
  Fight();
  VirtualPad pads[2];
  ASSERT_TRUE(Seated(0) && Seated(1));
  const Int p1 = s().X[0], p2 = s().X[1];
  pads[0].StickX(32767);
  pads[1].Set(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return s().X[0] >= p1 + 16 && s().X[1] <= p2 - 16; }, kWaitMs))
      << "Player 1 at " << s().X[0] << " from " << p1 << ", Player 2 at " << s().X[1] << " from " << p2;
}

TEST_F(PadWindowTest, PadAndKeyboardOfOnePlayerTogether) {
  VirtualPad pad;
  ASSERT_TRUE(Seated(0));
  pad.Set(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
  ASSERT_TRUE(RequestBecomes(0, WalkRight));
  QTest::keyPress(&w, Qt::Key_1, Qt::KeypadModifier);
  EXPECT_EQ(s().KeyAct[0], Punch) << "the newer input wins";
  QTest::keyRelease(&w, Qt::Key_1, Qt::KeypadModifier);
  EXPECT_EQ(s().KeyAct[0], WalkRight) << "the pad's walk still held goes on";
  QTest::keyPress(&w, Qt::Key_7, Qt::KeypadModifier);
  pad.Set(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false);
  EXPECT_TRUE(RequestBecomes(0, 0)) << "a release of the player's pad clears the request, as a key's would";
  QTest::keyRelease(&w, Qt::Key_7, Qt::KeypadModifier);
  EXPECT_EQ(s().KeyAct[0], 0);
}

TEST_F(PadWindowTest, PadInputsGoOnWhenTheWindowLosesTheKeyboard) {
  VirtualPad pad;
  ASSERT_TRUE(Seated(0));
  pad.Set(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
  ASSERT_TRUE(RequestBecomes(0, WalkLeft));
  QTest::keyPress(&w, Qt::Key_1, Qt::KeypadModifier);
  EXPECT_EQ(s().KeyAct[0], Punch);
  w.ReleaseHeldKeys();  // as when another window takes the keyboard
  EXPECT_EQ(s().KeyAct[0], WalkLeft) << "the key is let go, the pad still holds its walk";
  pad.Set(SDL_CONTROLLER_BUTTON_DPAD_LEFT, false);
  EXPECT_TRUE(RequestBecomes(0, 0));
}

// The result message as it was shown, answered at once.
struct Result {
  bool shown = false;
  QString text;
};

// A whole bout from the pads alone: Start on pad 1, then both walk in and
// attack until one fighter is down.
TEST_F(PadWindowTest, FullBoutFromTwoPadsEndsWithItsResult) {
  VirtualPad pads[2];
  ASSERT_TRUE(Seated(0) && Seated(1));
  pads[0].Set(SDL_CONTROLLER_BUTTON_START, true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.Timer1().isActive(); }, kWaitMs));
  pads[0].Set(SDL_CONTROLLER_BUTTON_START, false);

  Result result;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || result.shown) return;
    result = {true, box->text()};
    box->button(QMessageBox::Ok)->click();
  });
  answer.start(20);
  // Player 2 starts on the left: it walks right and kicks, Player 1 walks left and punches.
  for (int i = 0; i < 3000 && !result.shown; ++i) {
    const bool near = std::abs(s().X[0] - s().X[1]) <= 40;
    pads[1].Set(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, !near);
    pads[1].Set(SDL_CONTROLLER_BUTTON_B, near);
    pads[0].Set(SDL_CONTROLLER_BUTTON_DPAD_LEFT, !near);
    pads[0].Set(SDL_CONTROLLER_BUTTON_A, near);
    QTest::qWait(kFastTickMs);
  }
  ASSERT_TRUE(result.shown) << "no result within 30 s; life " << s().Life[0] << " and " << s().Life[1];
  const QStringList results = {Utf8("P l a y e r 1  WIN !!"), Utf8("P l a y e r 2  WIN !!"),
                               Utf8("D R A W ! ! ")};
  EXPECT_TRUE(results.contains(result.text)) << result.text.toStdString();
  EXPECT_EQ(s().Wins[0] + s().Wins[1], result.text.startsWith("D") ? 0 : 1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return w.Timer2().isActive(); }, kWaitMs)) << "back at the selection";
}

TEST_F(PadWindowTest, PadsArePolledOftenEnoughForAPressToReachItsRequestWithin5Ms) {
  const QTimer& timer = w.Pads().Timer();
  EXPECT_TRUE(timer.isActive());
  EXPECT_EQ(timer.interval(), kPadIdlePollMs) << "with no pad, only plugging in is watched";
  VirtualPad pad;
  ASSERT_TRUE(Seated(0));
  EXPECT_TRUE(timer.isActive());
  EXPECT_EQ(timer.timerType(), Qt::PreciseTimer);
  EXPECT_LE(timer.interval(), 2) << "a press waits at most one interval, and one poll takes it up";
  pad.Unplug();
  EXPECT_TRUE(QTest::qWaitFor([&] { return timer.interval() == kPadIdlePollMs; }, kWaitMs));
}

// One poll carries a press all the way to the key handler: with the interval
// above, a press reaches its request within one interval of being made.
TEST(PadPollerTest, OnePollCarriesAPressToTheKeyHandler) {
  struct Shell final : RouteEvents {
    void StartPressed() override { got.push_back("start"); }
    void PadsChanged(const std::string&) override {}
    std::vector<std::string> got;
  } shell;
  struct Recorder final : KeySink {
    explicit Recorder(std::vector<std::string>& log) : got(log) {}
    void Key(int code, bool down) override { got.push_back((down ? "down " : "up ") + std::to_string(code)); }
    std::vector<std::string>& got;
  } recorder(shell.got);
  GameState s{};
  KeyRoute route(s, shell);
  route.SendTo(&recorder);
  PadPoller poller(route.MutablePads());
  EXPECT_FALSE(poller.Started()) << "SDL waits until the pads are first looked for";
  poller.Start();
  ASSERT_TRUE(poller.Started());
  auto pad = std::make_unique<VirtualPad>();
  poller.Poll();
  ASSERT_TRUE(poller.Pads().HasPad(0));
  pad->Set(SDL_CONTROLLER_BUTTON_A, true);
  poller.Poll();
  EXPECT_EQ(shell.got, std::vector<std::string>{"down 97"});
  pad->Set(SDL_CONTROLLER_BUTTON_START, true);
  poller.Poll();
  pad.reset();
  poller.Poll();
  EXPECT_EQ(shell.got, (std::vector<std::string>{"down 97", "start", "up 97"}));
}

bool FailToStart(std::string* error) {
  *error = "no controller part";
  return false;
}

TEST(PadFailureTest, WithoutSdlsControllerPartTheGamePlaysOnTheKeyboard) {
  FrmKNL w(FailToStart);
  ASSERT_TRUE(w.Load(test::FixtureSheetFile()));
  testing::internal::CaptureStderr();
  const bool looked = QTest::qWaitFor([&] { return w.Pads().Started(); }, kWaitMs);
  const std::string said = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(looked);
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_NE(said.find("no controller part"), std::string::npos) << said;
  EXPECT_FALSE(w.Pads().Timer().isActive());

  EXPECT_EQ(w.windowTitle(), Utf8("KARSTEneLUMDRA"));
  w.begin()->trigger();
  EXPECT_TRUE(w.Timer1().isActive());
  QTest::keyPress(&w, Qt::Key_D);
  EXPECT_EQ(w.Core().s.KeyAct[1], WalkLeft);
  QTest::keyRelease(&w, Qt::Key_D);
  EXPECT_EQ(w.Core().s.KeyAct[1], 0);
}

}  // namespace
}  // namespace knl

int main(int argc, char** argv) {
  return knl::test::RunWindowTests(argc, argv);
}
