// Replays in the window, on the offscreen platform: every bout is kept in the
// data folder as it ends, the "ﾘﾌﾟﾚｲ" menu, a kept bout played again frame for
// frame with its controls, and a broken file refused with one box.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/desktop_game.h"
#include "app/replay_play.h"
#include "app/window.h"
#include "net/checksum.h"
#include "replay/player.h"
#include "replay/replay_file.h"
#include "tests/app/window_test_main.h"
#include "tests/support/fixtures.h"

namespace knl {
namespace {

namespace fs = std::filesystem;

QString Utf8(const char* text) {
  return QString::fromUtf8(text);
}

std::vector<fs::path> Kept(const std::string& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

class ReplayWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(data_.isValid());
    qputenv("XDG_DATA_HOME", data_.path().toLocal8Bit());
    // Every result and refusal box is answered at once, and its text kept.
    connect_ = new QTimer(qApp);
    QObject::connect(connect_, &QTimer::timeout, [this] {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box && box->isVisible()) {
          boxes_.push_back(box->text().toStdString());
          box->button(QMessageBox::Ok)->click();
        }
      }
    });
    connect_->start(5);
    ASSERT_TRUE(w.Load(test::FixtureSheetFile()));
  }
  void TearDown() override { delete connect_; }

  std::string Folder() const { return data_.path().toStdString() + "/karstenelumdra/replays"; }

  // Plays a bout with Player 1 on the computer and Player 2 on the keys,
  // tick by tick as Timer1 would; the screen's checksum after each tick that
  // did not end the bout.
  std::vector<std::uint64_t> PlayBout() {
    w.com(1)->trigger();
    w.player1(2)->trigger();
    w.begin()->trigger();
    std::vector<std::uint64_t> frames;
    for (int tick = 1; tick < 5000 && w.Core().controls.Timer1; ++tick) {
      if (tick % 7 == 0) w.KeyDown(tick % 21 == 0 ? 67 : 71);  // C kicks, G walks
      if (tick % 7 == 3) w.KeyUp(tick % 21 == 3 ? 67 : 71);
      game.Replays().FightTick();
      if (w.Core().controls.Timer1) frames.push_back(net::SurfaceChecksum(w.Core().v.Main));
    }
    return frames;
  }

  // Runs the replay's ticks as Timer1 would, up to `ticks` of them.
  std::vector<std::uint64_t> Watch(int ticks = 5000) {
    std::vector<std::uint64_t> frames;
    for (int tick = 0; tick < ticks && game.Replays().Playing() && w.Core().controls.Timer1; ++tick) {
      game.Replays().FightTick();
      if (w.Core().controls.Timer1) frames.push_back(net::SurfaceChecksum(w.Core().v.Main));
    }
    return frames;
  }

  QTemporaryDir data_;
  QTimer* connect_ = nullptr;
  std::vector<std::string> boxes_;
  DesktopGame game;
  FrmKNL& w = game.Window();
};

TEST_F(ReplayWindowTest, TheMenuComesAfterTheNetMenu) {
  const QList<QAction*> menus = w.menuBar()->actions();
  ASSERT_GE(menus.size(), 6);
  EXPECT_EQ(menus[4]->text(), Utf8("ﾈｯﾄ"));
  EXPECT_EQ(menus[5]->text(), Utf8("ﾘﾌﾟﾚｲ"));
  ASSERT_EQ(game.Replays().menu()->actions().size(), 2);
  EXPECT_EQ(game.Replays().save_item()->text(), Utf8("保存..."));
  EXPECT_EQ(game.Replays().open_item()->text(), Utf8("開く..."));
  // Watching a host's bouts is online play's last item.
  EXPECT_EQ(menus[4]->menu()->actions().back()->text(), Utf8("観戦..."));
  EXPECT_EQ(menus[4]->menu()->actions().back(), game.Replays().watch_item());
}

TEST_F(ReplayWindowTest, EveryBoutIsKeptAndPlaysBackFrameForFrame) {
  const std::vector<std::uint64_t> live = PlayBout();
  ASSERT_GT(live.size(), 13u);
  ASSERT_EQ(boxes_.size(), 1u) << "the result";
  const std::vector<fs::path> kept = Kept(Folder());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].string(), game.Replays().LastKeptFile());
  EXPECT_NE(kept[0].filename().string().find("_zan-kotethu.knlr"), std::string::npos) << kept[0];
  EXPECT_LT(fs::file_size(kept[0]), 1000u);

  const std::uint64_t own_seed = w.Seed();
  const int wins = w.Core().s.Wins[0] + w.Core().s.Wins[1];
  w.com(0)->trigger();  // the game's own setting, to come back after the replay
  ASSERT_TRUE(game.Replays().Play(kept[0].string()));
  EXPECT_TRUE(w.windowTitle().endsWith(Utf8("ﾘﾌﾟﾚｲ"))) << w.windowTitle().toStdString();
  EXPECT_EQ(Watch(), live);
  EXPECT_FALSE(game.Replays().Playing());
  EXPECT_EQ(boxes_.size(), 2u) << "the replay's result";
  EXPECT_EQ(boxes_.back(), boxes_.front());
  // Back on the game's own selection screen, its settings and wins kept.
  EXPECT_EQ(w.Seed(), own_seed);
  EXPECT_EQ(w.Core().s.Wins[0] + w.Core().s.Wins[1], wins);
  EXPECT_TRUE(w.com(0)->isChecked());
  EXPECT_EQ(w.Core().s.Cpu[0], 0);
  EXPECT_TRUE(w.Core().controls.Timer2);
  EXPECT_FALSE(w.windowTitle().contains(Utf8("ﾘﾌﾟﾚｲ")));
  EXPECT_EQ(Kept(Folder()).size(), 1u) << "a replay watched is no new bout";
}

TEST_F(ReplayWindowTest, PauseStepDoubleSpeedAndBack) {
  PlayBout();
  ASSERT_TRUE(game.Replays().Play(game.Replays().LastKeptFile()));
  Watch(20);
  QTest::keyPress(&w, Qt::Key_Space);
  EXPECT_TRUE(game.Replays().Paused());
  const std::uint64_t still = net::SurfaceChecksum(w.Core().v.Main);
  const GameState before = w.Core().s;
  Watch(5);
  EXPECT_EQ(net::SurfaceChecksum(w.Core().v.Main), still) << "paused";
  QTest::keyPress(&w, Qt::Key_Period);
  EXPECT_NE(net::SurfaceChecksum(w.Core().v.Main), still) << "one tick on";
  EXPECT_EQ(w.Core().s.Countdown, before.Countdown) << "the countdown is over by tick 20";
  QTest::keyPress(&w, Qt::Key_Space);
  EXPECT_FALSE(game.Replays().Paused());
  QTest::keyPress(&w, Qt::Key_Tab);
  EXPECT_EQ(w.Timer1().interval(), 35);
  QTest::keyRelease(&w, Qt::Key_Tab);
  EXPECT_EQ(w.Timer1().interval(), 70);
  QTest::keyPress(&w, Qt::Key_Escape);
  EXPECT_FALSE(game.Replays().Playing());
  EXPECT_FALSE(w.Core().controls.Timer1);
  EXPECT_TRUE(w.Core().controls.Timer2);
  EXPECT_TRUE(w.begin()->isEnabled());
  EXPECT_EQ(boxes_.size(), 1u) << "cut short, the replay shows no result";
}

TEST_F(ReplayWindowTest, TheGameKeysDoNotReachAReplay) {
  PlayBout();
  ASSERT_TRUE(game.Replays().Play(game.Replays().LastKeptFile()));
  Watch(15);
  const Int request = w.Core().s.KeyAct[0];
  w.KeyDown(101);
  EXPECT_EQ(w.Core().s.KeyAct[0], request);
  QTest::keyPress(&w, Qt::Key_F2);
  EXPECT_FALSE(game.Replays().Playing());
}

TEST_F(ReplayWindowTest, ABrokenFileIsOneBoxAndNothingElse) {
  const std::string file = data_.path().toStdString() + "/broken.knlr";
  std::ofstream(file) << "KNLR\x01\x20\0\0\0garbage";
  const std::uint64_t seed = w.Seed();
  const QString title = w.windowTitle();
  EXPECT_FALSE(game.Replays().Play(file));
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].rfind(file + ": the replay is ", 0), 0u) << boxes_[0];
  EXPECT_FALSE(game.Replays().Playing());
  EXPECT_EQ(w.Seed(), seed);
  EXPECT_EQ(w.windowTitle(), title);
  EXPECT_TRUE(w.Core().controls.Timer2);
}

TEST_F(ReplayWindowTest, AReplayThatPlaysOtherwiseIsOneBox) {
  PlayBout();
  ASSERT_NE(game.Replays().Last(), nullptr);
  replay::Replay r = *game.Replays().Last();
  r.final_sum ^= 1;
  const std::string file = data_.path().toStdString() + "/other.knlr";
  std::string error;
  ASSERT_TRUE(replay::SaveReplay(file, r, &error)) << error;
  EXPECT_FALSE(game.Replays().Play(file));
  ASSERT_EQ(boxes_.size(), 2u);
  EXPECT_EQ(boxes_[1].rfind(file + ": the replay no longer plays back as recorded", 0), 0u) << boxes_[1];
  EXPECT_FALSE(game.Replays().Playing());
}

TEST_F(ReplayWindowTest, OnlyTheLastFiftyAreKept) {
  fs::create_directories(Folder());
  for (int i = 0; i < 55; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "/2000-01-01_00-00-%02d_myu-zan.knlr", i);
    std::ofstream(Folder() + name) << "old";
  }
  PlayBout();
  const std::vector<fs::path> kept = Kept(Folder());
  ASSERT_EQ(kept.size(), 50u);
  EXPECT_EQ(kept.back().string(), game.Replays().LastKeptFile());
  EXPECT_EQ(kept.front().filename().string(), "2000-01-01_00-00-06_myu-zan.knlr");
}

TEST_F(ReplayWindowTest, TheLastBoutSavesElsewhereAndADroppedFilePlays) {
  std::string error;
  EXPECT_FALSE(game.Replays().SaveLast(data_.path().toStdString() + "/none.knlr", &error));
  PlayBout();
  const std::string file = data_.path().toStdString() + "/elsewhere/bout.knlr";
  ASSERT_TRUE(game.Replays().SaveLast(file, &error)) << error;
  replay::Replay r;
  ASSERT_TRUE(replay::LoadReplay(file, &r, &error)) << error;
  EXPECT_TRUE(replay::Verify(r, test::FixtureSheetFile(), &error)) << error;

  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(file))});
  QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  // Straight to the window's handler: the toolkit delivers a drop only inside a drag it runs itself.
  static_cast<QObject&>(w).event(&drop);
  EXPECT_TRUE(game.Replays().Playing()) << (boxes_.empty() ? "" : boxes_.back());
  game.Replays().Stop();
}

}  // namespace
}  // namespace knl

int main(int argc, char** argv) {
  return knl::test::RunWindowTests(argc, argv);
}
