// Start-up with a sprite sheet that is missing or broken: a message box names
// the file and the reason, nothing starts, and the program exits non-zero.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <string>

#include "app/window.h"
#include "engine/game.h"
#include "tests/app/window_test_main.h"
#include "tests/support/fixtures.h"

namespace knl {
namespace {

// What a working folder holds in place of the sheet.
enum class Sheet { Missing, Broken, Truncated, Good };

struct SheetCase {
  const char* name;
  Sheet sheet;
  const char* reason_part;  // a part of the reason the message gives
};

// A folder whose "KNLumdra.bmp" is as the case says; the test runs inside it.
class SheetFolder {
 public:
  explicit SheetFolder(Sheet sheet) : old_(QDir::currentPath()) {
    const QString file = dir_.filePath(QString::fromUtf8(kSheetFile));
    if (sheet == Sheet::Good) QFile::copy(QString::fromStdString(test::FixtureSheetFile()), file);
    if (sheet == Sheet::Broken) Write(file, QByteArray("this is no bitmap at all"));
    if (sheet == Sheet::Truncated) {
      QFile good(QString::fromStdString(test::FixtureSheetFile()));
      good.open(QIODevice::ReadOnly);
      Write(file, good.read(good.size() / 2));
    }
    QDir::setCurrent(dir_.path());
  }
  ~SheetFolder() { QDir::setCurrent(old_); }
  QString Path() const { return dir_.path(); }

 private:
  static void Write(const QString& name, const QByteArray& bytes) {
    QFile out(name);
    out.open(QIODevice::WriteOnly);
    out.write(bytes);
  }

  QTemporaryDir dir_;
  QString old_;
};

struct Box {
  bool seen = false;
  QString title;
  QString text;
};

// Notes and closes the first message box that opens within the next second.
void AnswerBox(Box& box) {
  auto* poll = new QTimer;
  auto* tries = new int(0);
  QObject::connect(poll, &QTimer::timeout, [poll, tries, &box] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* message = qobject_cast<QMessageBox*>(widget);
      if (!message || !message->isVisible()) continue;
      box = {true, message->windowTitle(), message->text()};
      message->button(QMessageBox::Ok)->click();
    }
    if (box.seen || ++*tries > 100) {
      poll->deleteLater();
      delete tries;
      poll->stop();
    }
  });
  poll->start(10);
}

class SheetErrorTest : public testing::TestWithParam<SheetCase> {};

TEST_P(SheetErrorTest, MessageNamesTheFileAndNothingStarts) {
  SheetFolder folder(GetParam().sheet);
  FrmKNL w;
  Box box;
  AnswerBox(box);
  std::string error;
  EXPECT_FALSE(w.Load(kSheetFile, &error));
  ASSERT_TRUE(box.seen);
  EXPECT_EQ(box.title, QString::fromUtf8("KARSTEneLUMDRA"));
  EXPECT_TRUE(box.text.contains(QString::fromUtf8("KNLumdra.bmp"))) << box.text.toStdString();
  EXPECT_TRUE(box.text.contains(QString::fromUtf8(GetParam().reason_part), Qt::CaseInsensitive))
      << box.text.toStdString();
  EXPECT_EQ(box.text.toStdString(), error);
  if (GetParam().sheet == Sheet::Missing) {
    EXPECT_TRUE(box.text.contains(folder.Path()))
        << "names the folder it looked in: " << box.text.toStdString();
    EXPECT_TRUE(box.text.contains(QString::fromUtf8("\"make play\"")) &&
                box.text.contains(QString::fromUtf8("\"karstenelumdra\" launcher")))
        << "says how to start the game: " << box.text.toStdString();
  }
  EXPECT_FALSE(w.Timer1().isActive());
  EXPECT_FALSE(w.Timer2().isActive()) << "the selection screen never opened";
}

// The real program, run in the folder: --quit-after-ms closes its message box.
TEST_P(SheetErrorTest, ProgramExitsWithStatusOneAndSaysWhy) {
  SheetFolder folder(GetParam().sheet);
  QProcess game;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  game.setProcessEnvironment(env);
  game.setWorkingDirectory(folder.Path());
  game.start(QString::fromUtf8(KNL_BUILD_DIR "/karstenelumdra"), {"--quit-after-ms", "300"});
  ASSERT_TRUE(game.waitForFinished(20000));
  EXPECT_EQ(game.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(game.exitCode(), 1);
  const QString errors = QString::fromUtf8(game.readAllStandardError());
  EXPECT_TRUE(errors.contains(QString::fromUtf8("karstenelumdra: KNLumdra.bmp"))) << errors.toStdString();
  if (GetParam().sheet == Sheet::Missing) {
    EXPECT_TRUE(errors.contains(folder.Path()) && errors.contains(QString::fromUtf8("\"make play\"")))
        << errors.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Sheets, SheetErrorTest,
                         testing::Values(SheetCase{"Missing", Sheet::Missing, "not found"},
                                         SheetCase{"Broken", Sheet::Broken, "not a BMP"},
                                         SheetCase{"Truncated", Sheet::Truncated, "truncated"}),
                         [](const testing::TestParamInfo<SheetCase>& info) { return info.param.name; });

// Environments in which there is no display to open the window on.
struct NoDisplay {
  const char* name;
  const char* platform;  // QT_QPA_PLATFORM, or null for none
  const char* display;   // DISPLAY, or null for none
  const char* says;
};

class NoDisplayTest : public testing::TestWithParam<NoDisplay> {};

TEST_P(NoDisplayTest, SaysSoInOneLineAndExitsWithStatusOne) {
  const NoDisplay& c = GetParam();
  SheetFolder folder(Sheet::Good);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) env.remove(name);
  if (c.platform) env.insert("QT_QPA_PLATFORM", c.platform);
  if (c.display) env.insert("DISPLAY", c.display);
  QProcess game;
  game.setProcessEnvironment(env);
  game.setWorkingDirectory(folder.Path());
  game.start(QString::fromUtf8(KNL_BUILD_DIR "/karstenelumdra"), {});
  ASSERT_TRUE(game.waitForFinished(20000));
  EXPECT_EQ(game.exitStatus(), QProcess::NormalExit) << "no abort";
  EXPECT_EQ(game.exitCode(), 1);
  const std::string errors = game.readAllStandardError().toStdString();
  EXPECT_EQ(errors.find("karstenelumdra: no display to open the window on"), 0u) << errors;
  EXPECT_NE(errors.find(c.says), std::string::npos) << errors;
  EXPECT_EQ(errors.find('\n'), errors.size() - 1) << "one line: " << errors;
}

INSTANTIATE_TEST_SUITE_P(
    Displays, NoDisplayTest,
    testing::Values(NoDisplay{"Unset", nullptr, nullptr, "DISPLAY is not set"},
                    NoDisplay{"X11Unset", "xcb", nullptr, "DISPLAY is not set"},
                    NoDisplay{"NoXServerThere", nullptr, ":64999", "no X server answers on DISPLAY :64999"},
                    NoDisplay{"WaylandUnset", "wayland", nullptr, "WAYLAND_DISPLAY is not set"}),
    [](const testing::TestParamInfo<NoDisplay>& info) { return info.param.name; });

TEST(StartupTest, ProgramWithItsSheetStartsAndRunsUntilItEnds) {
  SheetFolder folder(Sheet::Good);
  QProcess game;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  game.setProcessEnvironment(env);
  game.setWorkingDirectory(folder.Path());
  game.start(QString::fromUtf8(KNL_BUILD_DIR "/karstenelumdra"), {"--quit-after-ms", "500"});
  ASSERT_TRUE(game.waitForFinished(20000));
  EXPECT_EQ(game.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(game.exitCode(), 0) << game.readAllStandardError().toStdString();
}

// The command line: the usage, and one line and status 2 for a bad argument.
struct ArgumentCase {
  const char* name;
  QStringList arguments;
  int exit_code;
  const char* says;  // on stdout for status 0, on stderr otherwise
};

TEST(StartupTest, CommandLineIsCheckedAndExplained) {
  const ArgumentCase cases[] = {
      {"help", {"--help"}, 0, "--quit-after-ms N"},
      {"quit_after_ms_not_a_number", {"--quit-after-ms", "soon"}, 2, "--quit-after-ms wants milliseconds"},
      {"quit_after_ms_negative", {"--quit-after-ms", "-5"}, 2, "--quit-after-ms wants milliseconds"},
      {"quit_after_ms_without_value", {"--quit-after-ms"}, 2, "--quit-after-ms needs milliseconds"},
      {"unknown", {"--fast"}, 2, "unknown or repeated argument \"--fast\" (see --help)"},
      {"watch_room_bad_code", {"--watch-room", "K7QD-M2X0"}, 2, "--watch-room wants a room's code"},
      {"watch_room_without_relay", {"--watch-room", "K7QD-M2XA"}, 2, "a room needs its relay"},
      {"watch_and_watch_room",
       {"--watch-room", "K7QD-M2XA", "--relay", "r.example", "--watch", "h.example"},
       2,
       "--watch and --watch-room exclude each other"},
      {"watch_room_and_host", {"--host", "--watch-room", "K7QD-M2XA", "--relay", "r.example"}, 2, "take"},
  };
  for (const ArgumentCase& c : cases) {
    QProcess game;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.remove("KARSTENELUMDRA_RELAY");
    game.setProcessEnvironment(env);
    game.start(QString::fromUtf8(KNL_BUILD_DIR "/karstenelumdra"), c.arguments);
    ASSERT_TRUE(game.waitForFinished(20000)) << c.name;
    EXPECT_EQ(game.exitCode(), c.exit_code) << c.name;
    const QString said =
        QString::fromUtf8(c.exit_code == 0 ? game.readAllStandardOutput() : game.readAllStandardError());
    EXPECT_TRUE(said.contains(QString::fromUtf8(c.says))) << c.name << ": " << said.toStdString();
  }
}

}  // namespace
}  // namespace knl

int main(int argc, char** argv) {
  return knl::test::RunWindowTests(argc, argv);
}
