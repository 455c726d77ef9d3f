// The game's window on the offscreen platform: its size, menus, keys, the
// message box, quitting and the hold of the white flash.
#include "app/window.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <string>
#include <vector>

#include "app/desktop_game.h"
#include "app/screen_view.h"
#include "engine/state.h"
#include "tests/app/window_test_main.h"
#include "tests/support/fixtures.h"

namespace knl {
namespace {

QString Utf8(const char* text) {
  return QString::fromUtf8(text);
}

class WindowTest : public testing::Test {
 protected:
  void Start() { ASSERT_TRUE(w.Load(test::FixtureSheetFile())); }
  GameState& s() { return w.Core().s; }

  DesktopGame game;
  FrmKNL& w = game.Window();
};

TEST_F(WindowTest, ClientAreaIsExactly640x400BelowTheMenuBarAndMainFillsIt) {
  Start();
  const int bar = w.menuBar()->height();
  EXPECT_GT(bar, 0);
  EXPECT_EQ(w.centralWidget(), static_cast<QWidget*>(w.Main()));
  EXPECT_EQ(w.Main()->geometry(), QRect(0, bar, 640, 400));
  EXPECT_EQ(w.size(), QSize(640, bar + 400));
  EXPECT_EQ(w.minimumSize(), w.maximumSize()) << "the border is fixed";

  // What the client area shows is Main, pixel for pixel.
  const QImage shown = w.Main()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(shown.size(), QSize(640, 400));
  const Surface& Main = w.Core().v.Main;
  int wrong = 0;
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 640; ++x) wrong += (shown.pixel(x, y) & kRgbMask) != Main.PixelAt(x, y);
  EXPECT_EQ(wrong, 0);
}

TEST_F(WindowTest, WindowHasItsCaptionBorderAndPlaceOnTheScreen) {
  Start();
  EXPECT_EQ(w.windowTitle(), Utf8("KARSTEneLUMDRA"));
  EXPECT_TRUE(w.isVisible());
  EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(w.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(w.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_FALSE((w.windowFlags() & Qt::WindowType_Mask) == Qt::Tool) << "an ordinary title bar";

  const QRect screen = w.screen()->geometry();
  const QRect outer = w.frameGeometry();
  EXPECT_EQ(outer.left(), screen.left() + (screen.width() - outer.width()) / 2);
  EXPECT_EQ(outer.top(), screen.top() + (screen.height() - outer.height()) / 2);
}

TEST_F(WindowTest, WindowIconIsTheBuiltOne32x32) {
  Start();
  // Set once the window has shown its first frame.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !w.windowIcon().isNull(); }, 2000));
  const QIcon icon = w.windowIcon();
  ASSERT_FALSE(icon.isNull()) << "the build embeds karstenelumdra.png";
  EXPECT_TRUE(icon.availableSizes().contains(QSize(32, 32)));
}

TEST_F(WindowTest, TimersTickEvery70MsPreciselyAndStartDisabled) {
  for (QTimer* timer : {&w.Timer1(), &w.Timer2()}) {
    EXPECT_EQ(timer->interval(), 70);
    EXPECT_EQ(timer->timerType(), Qt::PreciseTimer);
    EXPECT_FALSE(timer->isActive());
  }
  Start();
  EXPECT_FALSE(w.Timer1().isActive());
  EXPECT_TRUE(w.Timer2().isActive()) << "the selection screen runs";
}

struct ItemCaptions {
  QMenu* menu;
  std::vector<const char*> items;
};

TEST_F(WindowTest, MenuBarHasItsCaptionsInOrderWithShortcutsAndMarks) {
  const QList<QAction*> top = w.menuBar()->actions();
  ASSERT_GE(top.size(), 5);  // the replays' menu follows (replay_window_test)
  const std::vector<std::pair<const char*, ItemCaptions>> menus = {
      {"ｹﾞｰﾑ", {w.game(), {"ｽﾀｰﾄ", "音", "ｷｰ設定...", "終了"}}},
      {"ｺﾝﾋﾟｭｰﾀ", {w.setc(), {"なし", "1P", "2P", "ｳｫｯﾁ"}}},
      {"ﾌﾟﾚｲﾔｰ1", {w.setp1(), {"KOTETHU", "MYU", "ZAN"}}},
      {"ﾌﾟﾚｲﾔｰ2", {w.setp2(), {"KOTETHU", "MYU", "ZAN"}}},
  };
  for (std::size_t m = 0; m < menus.size(); ++m) {
    const auto& [caption, items] = menus[m];
    EXPECT_EQ(top[m]->text(), Utf8(caption));
    EXPECT_EQ(top[m]->menu(), items.menu);
    EXPECT_TRUE(top[m]->isEnabled());
    const QList<QAction*> actions = items.menu->actions();
    ASSERT_EQ(actions.size(), static_cast<qsizetype>(items.items.size())) << caption;
    for (std::size_t i = 0; i < items.items.size(); ++i) {
      EXPECT_EQ(actions[i]->text(), Utf8(items.items[i])) << caption << " item " << i;
      EXPECT_TRUE(actions[i]->isEnabled());
    }
  }
  // Online play comes next; offline there is nothing to disconnect.
  EXPECT_EQ(top[4]->text(), Utf8("ﾈｯﾄ"));
  const QList<QAction*> net_items = top[4]->menu()->actions();
  ASSERT_GE(net_items.size(), 5);  // "観戦..." follows (replay_window_test)
  const char* net_captions[] = {"ﾎｽﾄ...", "接続...", "ﾙｰﾑ作成", "ﾙｰﾑ参加...", "切断"};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(net_items[i]->text(), Utf8(net_captions[i])) << i;
    EXPECT_EQ(net_items[i]->isEnabled(), i < 4) << i;
  }
  EXPECT_EQ(w.windowTitle(), Utf8("KARSTEneLUMDRA"));
  EXPECT_EQ(w.begin()->shortcut(), QKeySequence(Qt::Key_F2));
  EXPECT_EQ(w.end()->shortcut(), QKeySequence(Qt::Key_F4));
  for (int n = 0; n < 4; ++n) EXPECT_EQ(w.com(n)->isChecked(), n == 0) << "com " << n;
  for (int n = 0; n < 3; ++n) {
    EXPECT_EQ(w.player1(n)->isChecked(), n == 0) << "player1 " << n;
    EXPECT_EQ(w.player2(n)->isChecked(), n == 0) << "player2 " << n;
  }
}

int CheckedItem(QAction* const* items, int count) {
  int checked = -1;
  for (int n = 0; n < count; ++n) {
    if (!items[n]->isChecked()) continue;
    if (checked >= 0) return -2;  // two marks
    checked = n;
  }
  return checked;
}

TEST_F(WindowTest, ComItemsMoveTheMarkAndTheSetting) {
  QAction* items[4] = {w.com(0), w.com(1), w.com(2), w.com(3)};
  // Each step chooses an item; choosing the marked one again keeps its mark.
  for (int n : {3, 1, 1, 2, 0, 0, 3}) {
    w.com(n)->trigger();
    EXPECT_EQ(CheckedItem(items, 4), n);
    EXPECT_EQ(s().Cpu[0], n % 2);
    EXPECT_EQ(s().Cpu[1], n / 2);
  }
}

TEST_F(WindowTest, PlayerItemsMoveEachSidesMarkOnly) {
  QAction* one[3] = {w.player1(0), w.player1(1), w.player1(2)};
  QAction* two[3] = {w.player2(0), w.player2(1), w.player2(2)};
  w.player1(2)->trigger();
  EXPECT_EQ(CheckedItem(one, 3), 2);
  EXPECT_EQ(CheckedItem(two, 3), 0);
  w.player2(1)->trigger();
  w.player2(1)->trigger();
  EXPECT_EQ(CheckedItem(two, 3), 1);
  EXPECT_EQ(CheckedItem(one, 3), 2);
  EXPECT_EQ(s().Chara[0], 2);
  EXPECT_EQ(s().Chara[1], 1);
}

TEST_F(WindowTest, StartingAMatchLocksTheSettingsAndSwapsTheTimers) {
  Start();
  w.begin()->trigger();
  EXPECT_TRUE(w.Timer1().isActive());
  EXPECT_FALSE(w.Timer2().isActive());
  EXPECT_FALSE(w.begin()->isEnabled());
  EXPECT_FALSE(w.setc()->menuAction()->isEnabled());
  EXPECT_FALSE(w.setp1()->menuAction()->isEnabled());
  EXPECT_FALSE(w.setp2()->menuAction()->isEnabled());
  EXPECT_TRUE(w.game()->menuAction()->isEnabled());
  EXPECT_TRUE(w.end()->isEnabled()) << "quitting stays possible";
}

TEST_F(WindowTest, ShortcutsF2StartsAMatchAndF4Quits) {
  Start();
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  QTest::keyClick(&w, Qt::Key_F2);
  EXPECT_TRUE(w.Timer1().isActive());
  EXPECT_EQ(s().Countdown, 13);
  QTest::keyClick(&w, Qt::Key_F4);
  EXPECT_FALSE(w.isVisible());
  EXPECT_FALSE(w.Timer1().isActive());
}

// One key event as the toolkit delivers it: `target` is the widget with the focus.
void Send(QWidget* target, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, bool repeat = false) {
  QKeyEvent event(type, key, modifiers, QString(), repeat);
  QApplication::sendEvent(target, &event);
}

struct KeyRequest {
  const char* name;
  int qt_key;
  Qt::KeyboardModifiers modifiers;
  int player;
  int action;
};

constexpr Qt::KeyboardModifiers kPad = Qt::KeypadModifier;

const KeyRequest kGameKeys[] = {
    {"pad 4 on", Qt::Key_4, kPad, 0, WalkLeft},
    {"pad 6 on", Qt::Key_6, kPad, 0, WalkRight},
    {"pad 1 on", Qt::Key_1, kPad, 0, Punch},
    {"pad 2 on", Qt::Key_2, kPad, 0, Kick},
    {"pad 5 on", Qt::Key_5, kPad, 0, Throw},
    {"pad 7 on", Qt::Key_7, kPad, 0, Special},
    {"pad 4 off", Qt::Key_Left, kPad, 0, WalkLeft},
    {"pad 6 off", Qt::Key_Right, kPad, 0, WalkRight},
    {"pad 1 off", Qt::Key_End, kPad, 0, Punch},
    {"pad 2 off", Qt::Key_Down, kPad, 0, Kick},
    {"pad 5 off", Qt::Key_Clear, kPad, 0, Throw},
    {"pad 7 off", Qt::Key_Home, kPad, 0, Special},
    {"D", Qt::Key_D, Qt::NoModifier, 1, WalkLeft},
    {"G", Qt::Key_G, Qt::NoModifier, 1, WalkRight},
    {"X", Qt::Key_X, Qt::NoModifier, 1, Punch},
    {"C", Qt::Key_C, Qt::NoModifier, 1, Kick},
    {"F", Qt::Key_F, Qt::NoModifier, 1, Throw},
    {"E", Qt::Key_E, Qt::NoModifier, 1, Special},
    {"shift E", Qt::Key_E, Qt::ShiftModifier, 1, Special},
};

TEST_F(WindowTest, EveryGameKeySetsItsPlayersRequestAndItsReleaseClearsIt) {
  for (const KeyRequest& k : kGameKeys) {
    s().KeyAct[0] = s().KeyAct[1] = 9;  // neither a key's action nor none
    QTest::keyPress(&w, static_cast<Qt::Key>(k.qt_key), k.modifiers);
    EXPECT_EQ(s().KeyAct[k.player], k.action) << k.name;
    EXPECT_EQ(s().KeyAct[1 - k.player], 9) << k.name << " touched the other player";
    QTest::keyRelease(&w, static_cast<Qt::Key>(k.qt_key), k.modifiers);
    EXPECT_EQ(s().KeyAct[k.player], 0) << k.name;
    EXPECT_EQ(s().KeyAct[1 - k.player], 9) << k.name << " touched the other player";
  }
}

TEST_F(WindowTest, KeysOffTheMapChangeNothing) {
  const std::pair<int, Qt::KeyboardModifiers> ignored[] = {
      {Qt::Key_0, kPad},      {Qt::Key_3, kPad},        {Qt::Key_8, kPad},  {Qt::Key_9, kPad},
      {Qt::Key_Insert, kPad}, {Qt::Key_PageDown, kPad}, {Qt::Key_Up, kPad}, {Qt::Key_PageUp, kPad},
      {Qt::Key_B, {}},        {Qt::Key_H, {}},          {Qt::Key_4, {}},    {Qt::Key_Left, {}},
      {Qt::Key_Space, {}},    {Qt::Key_Return, {}},
  };
  s().KeyAct[0] = Punch;
  s().KeyAct[1] = Kick;
  for (const auto& [key, modifiers] : ignored) {
    QTest::keyPress(&w, static_cast<Qt::Key>(key), modifiers);
    QTest::keyRelease(&w, static_cast<Qt::Key>(key), modifiers);
    EXPECT_EQ(s().KeyAct[0], Punch) << "key " << key;
    EXPECT_EQ(s().KeyAct[1], Kick) << "key " << key;
  }
}

TEST_F(WindowTest, KeysReachTheGameWhicheverWidgetHasTheFocus) {
  Start();
  auto* field = new QLineEdit(&w);
  field->show();
  field->setFocus();
  QTest::keyPress(field, Qt::Key_G);
  EXPECT_EQ(s().KeyAct[1], WalkRight);
  QTest::keyRelease(field, Qt::Key_G);
  EXPECT_EQ(s().KeyAct[1], 0);
  QTest::keyPress(field, Qt::Key_Right, kPad);
  EXPECT_EQ(s().KeyAct[0], WalkRight);
  EXPECT_TRUE(field->text().isEmpty()) << "the game key went no further";

  // Also through the menu bar and while a match runs.
  w.begin()->trigger();
  QTest::keyPress(w.menuBar(), Qt::Key_X);
  EXPECT_EQ(s().KeyAct[1], Punch);
}

// One step of a key story: an event as the toolkit delivers it, and both
// players' requests after it.
struct KeyStep {
  QEvent::Type type;
  int key;
  Qt::KeyboardModifiers modifiers;
  bool repeat;
  int player1;
  int player2;
};

struct KeyStory {
  const char* name;
  std::vector<KeyStep> steps;
};

constexpr QEvent::Type kDown = QEvent::KeyPress;
constexpr QEvent::Type kUp = QEvent::KeyRelease;
constexpr Qt::KeyboardModifiers kNoMod = Qt::NoModifier;

const KeyStory kRepeatStories[] = {
    {"a held second key takes over at its first repeat once the first is released",
     {{kDown, Qt::Key_6, kPad, false, WalkRight, 0},
      {kDown, Qt::Key_1, kPad, false, Punch, 0},
      {kUp, Qt::Key_6, kPad, false, 0, 0},
      {kUp, Qt::Key_1, kPad, true, 0, 0},
      {kDown, Qt::Key_1, kPad, true, Punch, 0}}},
    {"the release paired with a repeat is no key-up",
     {{kDown, Qt::Key_D, kNoMod, false, 0, WalkLeft},
      {kUp, Qt::Key_D, kNoMod, true, 0, WalkLeft},
      {kDown, Qt::Key_D, kNoMod, true, 0, WalkLeft},
      {kUp, Qt::Key_D, kNoMod, true, 0, WalkLeft},
      {kUp, Qt::Key_D, kNoMod, false, 0, 0}}},
    {"a held walk walks again after a tapped punch",
     {{kDown, Qt::Key_Left, kPad, false, WalkLeft, 0},
      {kDown, Qt::Key_End, kPad, false, Punch, 0},
      {kUp, Qt::Key_End, kPad, false, 0, 0},
      {kDown, Qt::Key_Left, kPad, true, WalkLeft, 0}}},
    {"one player's repeats leave the other's request alone",
     {{kDown, Qt::Key_4, kPad, false, WalkLeft, 0},
      {kDown, Qt::Key_G, kNoMod, false, WalkLeft, WalkRight},
      {kUp, Qt::Key_G, kNoMod, true, WalkLeft, WalkRight},
      {kDown, Qt::Key_X, kNoMod, true, WalkLeft, Punch},
      {kUp, Qt::Key_4, kPad, false, 0, Punch}}},
};

TEST_F(WindowTest, HeldKeysRepeatTheirKeyDown) {
  for (const KeyStory& story : kRepeatStories) {
    s().KeyAct[0] = s().KeyAct[1] = 0;
    for (std::size_t i = 0; i < story.steps.size(); ++i) {
      const KeyStep& step = story.steps[i];
      Send(&w, step.type, step.key, step.modifiers, step.repeat);
      EXPECT_EQ(s().KeyAct[0], step.player1) << story.name << ", step " << i;
      EXPECT_EQ(s().KeyAct[1], step.player2) << story.name << ", step " << i;
    }
    w.ReleaseHeldKeys();
  }
}

// Ways the window loses the keyboard while a key is held; the key is then
// let go where the game does not see it.
struct FocusLoss {
  const char* name;
  void (*take)(FrmKNL& w, QWidget& elsewhere);
};

void ReleaseD(QWidget* target) {
  QTest::keyRelease(target, Qt::Key_D);
}

const FocusLoss kFocusLosses[] = {
    {"the result box opens",
     [](FrmKNL& w, QWidget&) {
       QTimer::singleShot(20, [] {
         for (QWidget* widget : QApplication::topLevelWidgets()) {
           auto* box = qobject_cast<QMessageBox*>(widget);
           if (!box || !box->isVisible()) continue;
           ReleaseD(box);
           box->button(QMessageBox::Ok)->click();
         }
       });
       w.ShowMessage("P l a y e r 1  WIN !!", "KARSTEneLUMDRA");
     }},
    {"another window is activated",
     [](FrmKNL&, QWidget& elsewhere) {
       elsewhere.show();
       elsewhere.activateWindow();
       ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
       ReleaseD(&elsewhere);
     }},
    {"the window is minimised",
     [](FrmKNL& w, QWidget& elsewhere) {
       w.showMinimized();
       ReleaseD(&elsewhere);
       w.showNormal();
     }},
};

TEST_F(WindowTest, KeysHeldWhenTheWindowLosesTheKeyboardAreReleased) {
  Start();
  for (const FocusLoss& loss : kFocusLosses) {
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w)) << loss.name;
    QTest::keyPress(&w, Qt::Key_D);
    QTest::keyPress(&w, Qt::Key_Right, kPad);
    ASSERT_EQ(s().KeyAct[1], WalkLeft) << loss.name;
    QWidget elsewhere;
    loss.take(w, elsewhere);
    EXPECT_EQ(s().KeyAct[0], 0) << loss.name;
    EXPECT_EQ(s().KeyAct[1], 0) << loss.name;
    EXPECT_FALSE(w.Held().IsHeld(68)) << loss.name;
  }
  w.begin()->trigger();
  EXPECT_EQ(s().KeyAct[0], 0) << "the next bout starts with no request";
  EXPECT_EQ(s().KeyAct[1], 0) << "the next bout starts with no request";
}

TEST_F(WindowTest, PlayersHoldKeysIndependently) {
  QTest::keyPress(&w, Qt::Key_4, kPad);
  QTest::keyPress(&w, Qt::Key_G);
  QTest::keyPress(&w, Qt::Key_1, kPad);  // a newer key of the same player replaces the request
  EXPECT_EQ(s().KeyAct[0], Punch);
  EXPECT_EQ(s().KeyAct[1], WalkRight);
  QTest::keyRelease(&w, Qt::Key_1, kPad);  // clears it although keypad 4 is still down
  EXPECT_EQ(s().KeyAct[0], 0);
  EXPECT_EQ(s().KeyAct[1], WalkRight);
  QTest::keyRelease(&w, Qt::Key_G);
  QTest::keyRelease(&w, Qt::Key_4, kPad);
  EXPECT_EQ(s().KeyAct[0], 0);
  EXPECT_EQ(s().KeyAct[1], 0);
}

// What a message box showed, and whether a timer ran while it was open.
struct Box {
  QString title;
  QString text;
  bool ticking = false;
};

// Answers the message box that is open `delay_ms` from now, noting what it said.
struct BoxAnswer {
  QString title;
  QString text;
  int buttons = 0;
  bool seen = false;
};

void AnswerBoxLater(BoxAnswer& answer, int delay_ms = 50) {
  QTimer::singleShot(delay_ms, [&answer] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(widget);
      if (!box || !box->isVisible()) continue;
      answer.seen = true;
      answer.title = box->windowTitle();
      answer.text = box->text();
      answer.buttons = static_cast<int>(box->buttons().size());
      box->button(QMessageBox::Ok)->click();
    }
  });
}

TEST_F(WindowTest, MessageIsAModalBoxWithOneOkButton) {
  Start();
  BoxAnswer answer;
  AnswerBoxLater(answer);
  w.ShowMessage("P l a y e r 1  WIN !!", "KARSTEneLUMDRA");
  ASSERT_TRUE(answer.seen);
  EXPECT_EQ(answer.title, Utf8("KARSTEneLUMDRA"));
  EXPECT_EQ(answer.text, Utf8("P l a y e r 1  WIN !!"));
  EXPECT_EQ(answer.buttons, 1);
}

// Runs the event loop until the program ends; a stuck program fails after 5 s.
int RunUntilQuit() {
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
  guard.start(5000);
  return QCoreApplication::exec();
}

TEST_F(WindowTest, EndQuitsAtOnce) {
  Start();
  QTimer::singleShot(0, [this] { w.end()->trigger(); });
  EXPECT_EQ(RunUntilQuit(), 0);
  EXPECT_FALSE(w.isVisible());
}

TEST_F(WindowTest, ClosingTheWindowWhileTheResultIsOpenEndsTheProgram) {
  Start();
  bool returned = false;
  QTimer::singleShot(0, [this, &returned] {
    w.ShowMessage("D R A W ! ! ", "KARSTEneLUMDRA");
    returned = true;
  });
  QTimer::singleShot(100, [this] { w.close(); });
  EXPECT_EQ(RunUntilQuit(), 0);
  EXPECT_TRUE(returned);
  EXPECT_FALSE(w.Timer1().isActive());
  EXPECT_FALSE(w.Timer2().isActive());
  for (QWidget* widget : QApplication::topLevelWidgets())
    EXPECT_FALSE(qobject_cast<QMessageBox*>(widget) && widget->isVisible()) << "the box is gone";
}

// Counts the times the client area is painted, as they happen.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* view) { view->installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    paints += event->type() == QEvent::Paint;
    return false;
  }
};

TEST_F(WindowTest, HandlersThatDrawShowTheirImageAtOnceAndOnce) {
  Start();
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  w.Timer2().stop();  // no tick in between: what is painted is the handler's doing
  PaintCounter counter(w.Main());
  w.com(1)->trigger();
  EXPECT_EQ(counter.paints, 1) << "a menu click";
  QTest::keyClick(&w, Qt::Key_F2);
  ASSERT_TRUE(w.Timer1().isActive());
  EXPECT_EQ(counter.paints, 2) << "F2 shows the new bout's screen before the first tick";
  int ticks = 0;
  QObject::connect(&w.Timer1(), &QTimer::timeout, [&ticks] { ++ticks; });
  for (int i = 0; i < 100 && ticks < 3; ++i) QTest::qWait(10);
  EXPECT_EQ(counter.paints, 2 + ticks) << "a fight tick presents once and is not painted again";
}

TEST_F(WindowTest, BurstOfPresentsIsHeldOnScreenOnce) {
  Start();
  QElapsedTimer clock;
  clock.start();
  for (int i = 0; i < 10; ++i) w.Present();
  EXPECT_GE(clock.elapsed(), kFlashHoldMs);
  EXPECT_EQ(w.FlashHolds(), 1);
}

TEST_F(WindowTest, OrdinaryTicksPresentWithoutHolding) {
  Start();
  QTest::qWait(400);  // about five selection-screen ticks, one present each
  EXPECT_EQ(w.FlashHolds(), 0);
  w.begin()->trigger();
  QTest::qWait(400);  // fight ticks under the FIGHT banner
  EXPECT_EQ(w.FlashHolds(), 0);
}

TEST_F(WindowTest, KotethusFlashInAFightTickIsHeldOnce) {
  Start();
  w.begin()->trigger();
  s().Chara[0] = Kotethu;
  s().SpecialOn[0] = 1;  // as hit resolution leaves it when the special connects
  for (int i = 0; i < 50 && s().SpecialOn[0] == 1; ++i) QTest::qWait(10);
  EXPECT_EQ(s().SpecialOn[0], 0) << "the tick drew the flash";
  EXPECT_EQ(w.FlashHolds(), 1);
  QTest::qWait(300);
  EXPECT_EQ(w.FlashHolds(), 1) << "only the flash tick holds";
}

// A whole bout from the keyboard: Player 2 walks off the left edge of the
// floor, lies knocked out, and the result message is answered.
TEST_F(WindowTest, ShortBoutEndsWithTheResultAndReturnsToTheSelection) {
  Start();
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  QTest::keyClick(&w, Qt::Key_F2);
  ASSERT_TRUE(w.Timer1().isActive());
  QTest::keyPress(&w, Qt::Key_D);

  Box box;
  bool answered = false;
  PaintCounter counter(w.Main());
  // Connected after the window's own handler, so this runs as the tick ends.
  int paints_as_the_tick_ended = -1;
  QObject::connect(&w.Timer1(), &QTimer::timeout, [&] {
    if (answered && paints_as_the_tick_ended < 0) paints_as_the_tick_ended = counter.paints;
  });
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* message = qobject_cast<QMessageBox*>(widget);
      if (!message || !message->isVisible() || answered) continue;
      box = {message->windowTitle(), message->text(), w.Timer1().isActive() || w.Timer2().isActive()};
      answered = true;
      counter.paints = 0;
      message->button(QMessageBox::Ok)->click();
    }
  });
  poll.start(20);
  for (int i = 0; i < 1000 && !answered; ++i) QTest::qWait(10);
  QTest::keyRelease(&w, Qt::Key_D);
  ASSERT_TRUE(answered) << "no result within 10 s";

  EXPECT_EQ(box.title, Utf8("KARSTEneLUMDRA"));
  EXPECT_EQ(box.text, Utf8("P l a y e r 1  WIN !!"));
  EXPECT_FALSE(box.ticking) << "no tick runs while the message is open";
  EXPECT_EQ(s().Wins[0], 1);
  EXPECT_EQ(s().Wins[1], 0);
  EXPECT_TRUE(w.Timer2().isActive());
  EXPECT_FALSE(w.Timer1().isActive());
  EXPECT_TRUE(w.begin()->isEnabled());
  EXPECT_TRUE(w.setc()->menuAction()->isEnabled());
  EXPECT_EQ(paints_as_the_tick_ended, 1) << "the selection screen is shown once, as the box closes";
}

TEST(ScreenViewTest, WholeFactorIsTheRatioRoundedUp) {
  const std::pair<qreal, int> cases[] = {{1.0, 1},       {1.25, 2},      {1.5, 2}, {1.75, 2}, {2.0, 2},
                                         {1.9999999, 2}, {2.0000001, 2}, {2.5, 3}, {3.0, 3},  {0.5, 1}};
  for (const auto& [ratio, factor] : cases) EXPECT_EQ(ScreenView::WholeFactor(ratio), factor) << ratio;
}

}  // namespace
}  // namespace knl

int main(int argc, char** argv) {
  return knl::test::RunWindowTests(argc, argv);
}
