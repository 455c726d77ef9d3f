// The window's sound: "音" in the "ｹﾞｰﾑ" menu and F3 turn it on and off at any
// time; the device opens just after the window shows; a bout is heard; no
// device is one line on stderr and a silent game.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <string>

#include "app/sound_out.h"
#include "app/window.h"
#include "tests/app/window_test_main.h"
#include "tests/support/fixtures.h"

namespace knl {
namespace {

class SoundWindowTest : public testing::Test {
 protected:
  void Start() { ASSERT_TRUE(w.Load(test::FixtureSheetFile())); }
  // Waits, bounded, for the fight ticks to reach this countdown.
  void WaitForCountdown(int countdown) {
    for (int i = 0; i < 200 && w.Core().s.Countdown > countdown; ++i) QTest::qWait(10);
  }

  FrmKNL w;
};

TEST_F(SoundWindowTest, GameMenuHasACheckedSoundItemOnF3) {
  QAction* item = w.sound_item();
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(w.game()->actions().contains(item));
  EXPECT_EQ(item->text(), QString::fromUtf8("音"));
  EXPECT_EQ(item->shortcut(), QKeySequence(Qt::Key_F3));
  EXPECT_TRUE(item->isCheckable());
  EXPECT_TRUE(item->isChecked()) << "on by default";
  EXPECT_TRUE(w.Sound().On());
}

TEST_F(SoundWindowTest, F3TogglesSoundDuringABoutWithoutTouchingIt) {
  Start();
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  QTest::keyClick(&w, Qt::Key_F2);
  ASSERT_TRUE(w.Timer1().isActive());
  QTest::keyClick(&w, Qt::Key_F3);
  EXPECT_FALSE(w.Sound().On());
  EXPECT_FALSE(w.sound_item()->isChecked());
  EXPECT_TRUE(w.Timer1().isActive()) << "the bout goes on";
  EXPECT_TRUE(w.sound_item()->isEnabled());
  // Silent ticks start no sound: the banner's first letter passes unheard.
  const std::int64_t before = w.Sound().SoundsStarted();
  WaitForCountdown(9);
  EXPECT_EQ(w.Sound().SoundsStarted(), before);
  QTest::keyClick(&w, Qt::Key_F3);
  EXPECT_TRUE(w.Sound().On());
  WaitForCountdown(5);
  EXPECT_GT(w.Sound().SoundsStarted(), before) << "the later letters are heard";
}

TEST_F(SoundWindowTest, DeviceOpensJustAfterTheWindowShows) {
  Start();
  EXPECT_FALSE(w.Sound().IsOpen()) << "start-up does not wait for it";
  // The window's second turn of the event loop opens it, with the pads.
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.Pads().Started(); }, 2000));
  EXPECT_TRUE(w.Sound().IsOpen()) << w.Sound().Failure();
}

TEST_F(SoundWindowTest, BoutIsHeardFromItsBannerOn) {
  Start();
  const std::int64_t before = w.Sound().SoundsStarted();
  w.begin()->trigger();
  WaitForCountdown(9);
  EXPECT_GE(w.Sound().SoundsStarted(), before + 1);
}

TEST(SoundWindowNoDevice, IsOneLineOnStderrAndASilentGame) {
  const QByteArray kept = qgetenv("SDL_AUDIODRIVER");
  qputenv("SDL_AUDIODRIVER", "knl-no-such-driver");
  {
    FrmKNL w;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(w.Load(test::FixtureSheetFile()));
    const bool after_first_frame = QTest::qWaitFor([&] { return w.Pads().Started(); }, 2000);
    w.begin()->trigger();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(after_first_frame);
    EXPECT_FALSE(w.Sound().IsOpen());
    // The offscreen platform may add its own warnings; the game says one line.
    const std::size_t at = said.find("karstenelumdra: no sound");
    ASSERT_NE(at, std::string::npos) << said;
    EXPECT_EQ(said.find("karstenelumdra:", at + 1), std::string::npos) << said;
    EXPECT_NE(said.find('\n', at), std::string::npos) << said;
    EXPECT_TRUE(w.Timer1().isActive()) << "the game plays on";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "no box";
  }
  qputenv("SDL_AUDIODRIVER", kept);
}

}  // namespace
}  // namespace knl

int main(int argc, char** argv) {
  return knl::test::RunWindowTests(argc, argv);
}
