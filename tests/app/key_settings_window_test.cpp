// The key settings in the window: "ｷｰ設定..." opens the dialog, a key chosen
// there plays its move and is kept in the settings file for the next run, the
// presets, Esc and Cancel, and a broken file.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>

#include "app/desktop_game.h"
#include "app/key_settings_dialog.h"
#include "app/key_settings_file.h"
#include "app/net_play.h"
#include "app/window.h"
#include "engine/state.h"
#include "tests/app/window_test_main.h"
#include "tests/support/fixtures.h"

namespace knl {
namespace {

constexpr int kFastTickMs = 10;
constexpr int kWaitMs = 2000;
constexpr int kP1 = 0, kP2 = 1;

KeySettingsDialog* OpenDialog() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* dialog = dynamic_cast<KeySettingsDialog*>(widget); dialog && dialog->isVisible()) return dialog;
  return nullptr;
}

QString Cell(KeySettingsDialog* d, int player, Move move, int column) {
  return d->Table()->item(KeySettingsDialog::RowOf(player, move), column)->text();
}

void ClickCell(KeySettingsDialog* d, int player, Move move, int column) {
  QTableWidget* table = d->Table();
  const QRect rect = table->visualItemRect(table->item(KeySettingsDialog::RowOf(player, move), column));
  QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rect.center());
}

void Press(KeySettingsDialog* d, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
  QTest::keyClick(d->Table(), key, modifiers);
}

void Finish(KeySettingsDialog* d, QDialogButtonBox::StandardButton which) {
  d->findChild<QDialogButtonBox*>()->button(which)->click();
}

class KeySettingsWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    file = folder.path().toStdString() + "/karstenelumdra/keys.conf";
    w.UseKeySettings(file);
    ASSERT_TRUE(w.Load(test::FixtureSheetFile()));
    w.Timer1().setInterval(kFastTickMs);
  }
  GameState& s() { return w.Core().s; }

  // Opens "ｷｰ設定..." from the menu and runs `use` on the dialog while it is open.
  void UseDialog(const std::function<void(KeySettingsDialog*)>& use) {
    bool used = false;
    QTimer::singleShot(0, [&] {
      KeySettingsDialog* d = OpenDialog();
      ASSERT_NE(d, nullptr);
      used = true;
      use(d);
      if (d->isVisible()) Finish(d, QDialogButtonBox::Cancel);  // a failed step leaves no dialog open
    });
    w.keys()->trigger();
    EXPECT_TRUE(used) << "the dialog never opened";
    EXPECT_EQ(OpenDialog(), nullptr);
  }

  void Fight() {
    w.begin()->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.Timer1().isActive() && s().Countdown == 0; }, kWaitMs));
  }

  QTemporaryDir folder;
  std::string file;
  FrmKNL w;
};

TEST_F(KeySettingsWindowTest, AKeyChosenInTheDialogWalksAndIsKeptForTheNextRun) {
  EXPECT_EQ(w.game()->actions()[2], w.keys());
  EXPECT_EQ(w.keys()->text(), QString::fromUtf8("ｷｰ設定..."));
  UseDialog([](KeySettingsDialog* d) {
    EXPECT_EQ(Cell(d, kP1, Move::kWalkLeft, KeySettingsDialog::kFirstKey), "keypad 4");
    EXPECT_EQ(Cell(d, kP2, Move::kPunch, KeySettingsDialog::kFirstKey), "X");
    EXPECT_EQ(Cell(d, kP1, Move::kPunch, KeySettingsDialog::kPad), "South button");

    ClickCell(d, kP1, Move::kWalkLeft, KeySettingsDialog::kFirstKey);
    EXPECT_TRUE(d->Waiting());
    EXPECT_TRUE(Cell(d, kP1, Move::kWalkLeft, KeySettingsDialog::kFirstKey).startsWith("press a key"));
    Press(d, Qt::Key_J);
    EXPECT_FALSE(d->Waiting());
    EXPECT_EQ(Cell(d, kP1, Move::kWalkLeft, KeySettingsDialog::kFirstKey), "J");
    EXPECT_EQ(d->Note()->text(), "J is Player 1's walk left");

    // A key of Player 2 moves, and the note says so.
    ClickCell(d, kP1, Move::kKick, KeySettingsDialog::kSecondKey);
    Press(d, Qt::Key_X);
    EXPECT_EQ(d->Note()->text(), "X was Player 2's punch; now Player 1's kick");
    EXPECT_EQ(Cell(d, kP2, Move::kPunch, KeySettingsDialog::kFirstKey), "");
    EXPECT_EQ(Cell(d, kP1, Move::kKick, KeySettingsDialog::kSecondKey), "X");

    // Esc gives up the wait and keeps the key; the dialog stays open.
    ClickCell(d, kP1, Move::kPunch, KeySettingsDialog::kFirstKey);
    Press(d, Qt::Key_Escape);
    EXPECT_FALSE(d->Waiting());
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(Cell(d, kP1, Move::kPunch, KeySettingsDialog::kFirstKey), "keypad 1");
    Finish(d, QDialogButtonBox::Ok);
  });
  EXPECT_EQ(w.Bindings().CodeOf(PhysicalKeyNamed("KeyJ")), 100);
  EXPECT_EQ(w.Bindings().CodeOf(PhysicalKeyNamed("Numpad4")), 0);

  Fight();
  const Int from = s().X[0];
  QTest::keyPress(&w, Qt::Key_J);
  EXPECT_EQ(s().KeyAct[0], WalkLeft);
  ASSERT_TRUE(QTest::qWaitFor([&] { return s().X[0] <= from - 16; }, kWaitMs)) << "Player 1 walks left on J";
  QTest::keyRelease(&w, Qt::Key_J);
  EXPECT_EQ(s().KeyAct[0], 0);
  QTest::keyPress(&w, Qt::Key_4, Qt::KeypadModifier);
  EXPECT_EQ(s().KeyAct[0], 0) << "keypad 4 plays nothing now";
  QTest::keyRelease(&w, Qt::Key_4, Qt::KeypadModifier);

  // The next run reads the same keys from the file.
  QFile kept(QString::fromStdString(file));
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  const QByteArray text = kept.readAll();
  EXPECT_TRUE(text.contains("\n1p.walk_left = KeyJ\n")) << text.toStdString();
  EXPECT_TRUE(text.contains("\n1p.kick = Numpad2 KeyX\n")) << text.toStdString();
  FrmKNL next;
  next.UseKeySettings(file);
  EXPECT_TRUE(next.Bindings() == w.Bindings());
}

TEST_F(KeySettingsWindowTest, PresetsApplyOnOkOnlyAndCancelKeepsTheKeys) {
  UseDialog([](KeySettingsDialog* d) {
    d->LaptopButton()->click();
    EXPECT_EQ(Cell(d, kP1, Move::kWalkLeft, KeySettingsDialog::kFirstKey), QString::fromUtf8("←"));
    EXPECT_EQ(Cell(d, kP1, Move::kSpecial, KeySettingsDialog::kFirstKey), "I");
    Finish(d, QDialogButtonBox::Cancel);
  });
  EXPECT_TRUE(w.Bindings() == KeyBindings::Defaults());
  EXPECT_FALSE(QFile::exists(QString::fromStdString(file))) << "nothing written on Cancel";

  UseDialog([](KeySettingsDialog* d) {
    d->LaptopButton()->click();
    Finish(d, QDialogButtonBox::Ok);
  });
  EXPECT_TRUE(w.Bindings() == KeyBindings::Laptop());
  // Both players on a keyboard without a keypad, at once.
  QTest::keyPress(&w, Qt::Key_Right);
  QTest::keyPress(&w, Qt::Key_D);
  EXPECT_EQ(s().KeyAct[0], WalkRight);
  EXPECT_EQ(s().KeyAct[1], WalkLeft);
  QTest::keyPress(&w, Qt::Key_K);
  EXPECT_EQ(s().KeyAct[0], Kick);
  QTest::keyRelease(&w, Qt::Key_K);
  QTest::keyRelease(&w, Qt::Key_Right);
  QTest::keyRelease(&w, Qt::Key_D);

  UseDialog([](KeySettingsDialog* d) {
    d->DefaultsButton()->click();
    EXPECT_EQ(Cell(d, kP1, Move::kWalkLeft, KeySettingsDialog::kFirstKey), "keypad 4");
    Finish(d, QDialogButtonBox::Ok);
  });
  EXPECT_TRUE(w.Bindings() == KeyBindings::Defaults());
}

TEST_F(KeySettingsWindowTest, APadCellTakesThatPlayersPadButton) {
  KeySettingsDialog d(w.Bindings(), ScanCodes::None, &w);
  d.Wait(KeySettingsDialog::RowOf(kP2, Move::kPunch), KeySettingsDialog::kPad);
  EXPECT_TRUE(Cell(&d, kP2, Move::kPunch, KeySettingsDialog::kPad).startsWith("press a pad button"));
  EXPECT_FALSE(d.PadPressed(kP1, PadButton::kEast)) << "Player 1's pad plays on";
  EXPECT_TRUE(d.PadPressed(kP2, PadButton::kEast));
  EXPECT_EQ(Cell(&d, kP2, Move::kPunch, KeySettingsDialog::kPad), "East button");
  EXPECT_EQ(Cell(&d, kP2, Move::kKick, KeySettingsDialog::kPad), "South button");
  EXPECT_EQ(d.Note()->text(),
            "East button was Player 2's kick; now Player 2's punch, and Player 2's kick takes South button");
  EXPECT_FALSE(d.PadPressed(kP2, PadButton::kNorth)) << "no cell waits any more";
}

// Online each side plays with its own keys: they act before the session, so
// the other side sees the move and needs none of them.
TEST(KeySettingsOnlineTest, EachSidesOwnKeysPlayItsFighterOnBothSides) {
  DesktopGame host_game, guest_game;
  FrmKNL &host = host_game.Window(), &guest = guest_game.Window();
  ASSERT_TRUE(host.Load(test::FixtureSheetFile()));
  ASSERT_TRUE(guest.Load(test::FixtureSheetFile()));
  host.SetBindings(KeyBindings::Laptop());
  KeyBindings guest_keys = KeyBindings::Defaults();
  guest_keys.Bind(kP2, Move::kWalkLeft, 0, PhysicalKeyNamed("KeyJ"));
  guest.SetBindings(guest_keys);
  std::string error;
  ASSERT_TRUE(host_game.Net().Host("127.0.0.1", 0, &error)) << error;
  ASSERT_TRUE(guest_game.Net().Join("127.0.0.1", host_game.Net().Port(), &error)) << error;
  const auto both = [&](const std::function<bool(FrmKNL&)>& done) {
    return QTest::qWaitFor([&] { return done(host) && done(guest); }, 10000);
  };
  ASSERT_TRUE(both([](FrmKNL& w) { return w.windowTitle().endsWith(" ms"); }));
  host.begin()->trigger();
  ASSERT_TRUE(both([](FrmKNL& w) { return w.Core().controls.Timer1 && w.Core().s.Countdown == 0; }));

  QTest::keyPress(&host, Qt::Key_Right);  // the host's laptop keys: Player 1 walks right
  QTest::keyPress(&guest, Qt::Key_J);     // the guest's J: Player 2 walks left
  EXPECT_TRUE(both([](FrmKNL& w) {
    return w.Core().s.KeyAct[0] == WalkRight && w.Core().s.KeyAct[1] == WalkLeft;
  })) << "host "
      << host.Core().s.KeyAct[0] << " " << host.Core().s.KeyAct[1] << ", guest " << guest.Core().s.KeyAct[0]
      << " " << guest.Core().s.KeyAct[1];
  QTest::keyRelease(&host, Qt::Key_Right);
  QTest::keyRelease(&guest, Qt::Key_J);
  EXPECT_TRUE(both([](FrmKNL& w) { return w.Core().s.KeyAct[0] == 0 && w.Core().s.KeyAct[1] == 0; }));
  // The side left behind says so in a box, answered here.
  host_game.Net().leave_item()->trigger();
  EXPECT_TRUE(
      test::Wait(10000, [&] { return !guest_game.Net().Connected() && !host_game.Net().Connected(); }));
}

TEST(KeySettingsFileTest, ABrokenFileStartsWithTheDefaultsAndOneLine) {
  QTemporaryDir folder;
  const QString path = folder.path() + "/keys.conf";
  QFile broken(path);
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("1p.punch = KeyJ\n1p.kick = KeyJ\n");
  broken.close();
  FrmKNL w;
  testing::internal::CaptureStderr();
  w.UseKeySettings(path.toStdString());
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(
      said,
      "karstenelumdra: " + path.toStdString() +
          ": KeyJ is bound twice: Player 1's punch and Player 1's kick; playing with the default keys\n");
  EXPECT_TRUE(w.Bindings() == KeyBindings::Defaults());
}

TEST(KeySettingsFileTest, MissingUnreadableAndHugeFiles) {
  QTemporaryDir folder;
  const std::string base = folder.path().toStdString();
  ASSERT_TRUE(QDir(folder.path()).mkdir("a folder"));
  QFile huge(folder.path() + "/huge.conf");
  ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
  huge.write(QByteArray(20000, '#'));
  huge.close();
  QFile good(folder.path() + "/good.conf");
  ASSERT_TRUE(good.open(QIODevice::WriteOnly));
  good.write("2p.special = Space\n");
  good.close();
  struct Case {
    std::string file;
    std::string warning;
    bool defaults;
  };
  const Case cases[] = {
      {base + "/missing.conf", "", true},
      {"", "", true},
      {base + "/a folder",
       base + "/a folder: cannot be read (not a regular file); playing with the default keys", true},
      {base + "/huge.conf", base + "/huge.conf: too large (over 16384 bytes); playing with the default keys",
       true},
      {base + "/good.conf", "", false},
  };
  for (const Case& c : cases) {
    std::string warning = "stale";
    const KeyBindings b = LoadKeySettings(c.file, &warning);
    EXPECT_EQ(warning, c.warning) << c.file;
    EXPECT_EQ(b == KeyBindings::Defaults(), c.defaults) << c.file;
  }
  std::string error;
  EXPECT_FALSE(SaveKeySettings(base + "/a folder", KeyBindings::Defaults(), &error));
  EXPECT_NE(error.find("a folder"), std::string::npos) << error;
  EXPECT_TRUE(QDir(folder.path() + "/a folder").exists()) << "nothing is damaged";
}

}  // namespace
}  // namespace knl

int main(int argc, char** argv) {
  return knl::test::RunWindowTests(argc, argv);
}
