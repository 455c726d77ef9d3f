// Two game windows in one process, online over 127.0.0.1: the titles show
// the state and the round trip, each side sets only its own fighter and the
// guest cannot begin, the session runs the fight ticks instead of Timer1, and
// a disconnect brings the other side back to its offline selection screen
// with one message. Every wait is bounded.
#include "app/net_play.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QTimer>
#include <memory>
#include <string>

#include "app/desktop_game.h"
#include "app/sound_out.h"
#include "app/window.h"
#include "engine/startup.h"
#include "net/room_code.h"
#include "tests/app/window_test_main.h"
#include "tests/support/fixtures.h"
#include "tests/support/page_stand_in.h"
#include "tests/support/thread_relay.h"

namespace knl {
namespace {

QString Utf8(const char* text) {
  return QString::fromUtf8(text);
}

// Every wait for the other window ends within this.
constexpr int kWaitMs = 10000;

TEST(NetPlayTest, TwoWindowsPlayOnlineAndADisconnectLeavesAWorkingGame) {
  DesktopGame host_game, guest_game;
  FrmKNL &host = host_game.Window(), &guest = guest_game.Window();
  ASSERT_TRUE(host.Load(test::FixtureSheetFile()));
  ASSERT_TRUE(guest.Load(test::FixtureSheetFile()));
  std::string error;
  ASSERT_TRUE(host_game.Net().Host("127.0.0.1", 0, &error)) << error;
  EXPECT_TRUE(host.windowTitle().startsWith(Utf8("KARSTEneLUMDRA — ﾈｯﾄ 1P, port ")));
  ASSERT_TRUE(guest_game.Net().Join("127.0.0.1", host_game.Net().Port(), &error)) << error;
  ASSERT_TRUE(test::Wait(kWaitMs, [&] {
    return guest.windowTitle().endsWith(" ms") && host.windowTitle().endsWith(" ms");
  })) << guest.windowTitle().toStdString();
  EXPECT_TRUE(host.windowTitle().startsWith(Utf8("KARSTEneLUMDRA — ﾈｯﾄ 1P, ")));
  EXPECT_TRUE(guest.windowTitle().startsWith(Utf8("KARSTEneLUMDRA — ﾈｯﾄ 2P, ")));
  EXPECT_EQ(guest.Core().v.Back.Pixels(), host.Core().v.Back.Pixels()) << "the guest's stage is the host's";

  // Each side sets its own fighter; the computer setting and begin are the host's.
  EXPECT_FALSE(guest.begin()->isEnabled());
  EXPECT_FALSE(guest.setc()->menuAction()->isEnabled());
  EXPECT_FALSE(guest.setp1()->menuAction()->isEnabled());
  EXPECT_TRUE(guest.setp2()->menuAction()->isEnabled());
  EXPECT_FALSE(host.setp2()->menuAction()->isEnabled());
  EXPECT_FALSE(host_game.Net().host_item()->isEnabled());
  EXPECT_TRUE(host_game.Net().leave_item()->isEnabled());
  guest.player2(2)->trigger();
  host.player1(1)->trigger();
  ASSERT_TRUE(
      test::Wait(kWaitMs, [&] { return host.Core().s.Chara[1] == 2 && guest.Core().s.Chara[0] == 1; }));
  EXPECT_TRUE(host.player2(2)->isChecked());
  EXPECT_TRUE(guest.player1(1)->isChecked());

  guest.begin()->trigger();  // F2 on the guest does nothing
  EXPECT_FALSE(guest.Core().controls.Timer1);
  const std::int64_t host_heard = host.Sound().SoundsStarted();
  const std::int64_t guest_heard = guest.Sound().SoundsStarted();
  host.begin()->trigger();
  ASSERT_TRUE(test::Wait(kWaitMs, [&] {
    return guest.Core().controls.Timer1 && guest.Core().s.Countdown == 0 && host.Core().s.Countdown == 0;
  })) << guest.Core().s.Countdown;
  // Both sides hear FIGHT's five letters once each, however often a tick ran again.
  EXPECT_EQ(host.Sound().SoundsStarted() - host_heard, 5);
  EXPECT_EQ(guest.Sound().SoundsStarted() - guest_heard, 5);
  EXPECT_FALSE(host.Timer1().isActive()) << "the session runs the fight ticks";
  EXPECT_TRUE(host.Core().controls.Timer1);

  host_game.Net().leave_item()->trigger();
  QStringList messages;
  ASSERT_TRUE(test::Wait(
      kWaitMs, [&] { return !guest_game.Net().Connected() && !host_game.Net().Connected(); }, &messages));
  EXPECT_EQ(guest.windowTitle(), Utf8("KARSTEneLUMDRA"));
  EXPECT_EQ(host.windowTitle(), Utf8("KARSTEneLUMDRA"));
  ASSERT_TRUE(test::Wait(
      kWaitMs, [&] { return !messages.isEmpty(); }, &messages));
  EXPECT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].contains("ended the session")) << messages[0].toStdString();
  for (FrmKNL* w : {&host, &guest}) {
    EXPECT_FALSE(w->Core().controls.Timer1);
    EXPECT_TRUE(w->Timer2().isActive()) << "back on the selection screen";
    EXPECT_TRUE(w->begin()->isEnabled());
    EXPECT_TRUE(w->setc()->menuAction()->isEnabled());
  }
  EXPECT_EQ(guest.Core().s.Chara[1], 2) << "the settings are kept";
}

// A game closed while connected says goodbye on its way out, its window still
// standing: the other side hears that the session ended, not the link's silence.
TEST(NetPlayTest, AGameClosedWhileConnectedSaysGoodbye) {
  DesktopGame host_game;
  auto guest_game = std::make_unique<DesktopGame>();
  FrmKNL& host = host_game.Window();
  ASSERT_TRUE(host.Load(test::FixtureSheetFile()));
  ASSERT_TRUE(guest_game->Window().Load(test::FixtureSheetFile()));
  std::string error;
  ASSERT_TRUE(host_game.Net().Host("127.0.0.1", 0, &error)) << error;
  ASSERT_TRUE(guest_game->Net().Join("127.0.0.1", host_game.Net().Port(), &error)) << error;
  ASSERT_TRUE(test::Wait(kWaitMs, [&] { return host.windowTitle().endsWith(" ms"); }));

  guest_game.reset();
  QStringList messages;
  ASSERT_TRUE(test::Wait(
      kWaitMs, [&] { return !host_game.Net().Connected() && !messages.isEmpty(); }, &messages));
  EXPECT_TRUE(messages[0].contains("ended the session")) << messages[0].toStdString();
  EXPECT_EQ(host.windowTitle(), Utf8("KARSTEneLUMDRA"));
}

// The menu's dialogs: "ﾎｽﾄ..." offers port 7770 and does nothing when
// cancelled; "接続..." takes the host's address and port and connects.
TEST(NetPlayTest, TheMenusDialogsHostAndJoin) {
  DesktopGame host_game, guest_game;
  FrmKNL &host = host_game.Window(), &guest = guest_game.Window();
  ASSERT_TRUE(host.Load(test::FixtureSheetFile()));
  ASSERT_TRUE(guest.Load(test::FixtureSheetFile()));
  int offered = 0;
  QTimer::singleShot(50, [&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* dialog = qobject_cast<QInputDialog*>(widget); dialog && dialog->isVisible()) {
        offered = dialog->intValue();
        dialog->reject();
      }
    }
  });
  host_game.Net().host_item()->trigger();
  EXPECT_EQ(offered, 7770);
  EXPECT_FALSE(host_game.Net().Connected());

  std::string error;
  ASSERT_TRUE(host_game.Net().Host("127.0.0.1", 0, &error)) << error;
  const int port = host_game.Net().Port();
  QTimer::singleShot(50, [&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QDialog*>(widget);
      if (!dialog || !dialog->isVisible()) continue;
      dialog->findChild<QLineEdit*>("host")->setText("127.0.0.1");
      dialog->findChild<QSpinBox*>("port")->setValue(port);
      dialog->accept();
    }
  });
  guest_game.Net().join_item()->trigger();
  ASSERT_TRUE(guest_game.Net().Connected());
  ASSERT_TRUE(test::Wait(kWaitMs, [&] { return guest.windowTitle().endsWith(" ms"); }))
      << guest.windowTitle().toStdString();
  EXPECT_FALSE(guest_game.Net().join_item()->isEnabled());
}

// "ﾙｰﾑ作成" shows the code in a box and waits; the other window joins with it
// through "ﾙｰﾑ参加...", typed in lower case without the dash; both titles say
// the path. A code no room has is refused with one message, the game untouched.
TEST(NetPlayTest, TwoWindowsMeetThroughARoomCode) {
  test::ThreadRelay relay;
  ASSERT_NE(relay.Port(), 0);
  DesktopGame host_game, guest_game;
  FrmKNL &host = host_game.Window(), &guest = guest_game.Window();
  ASSERT_TRUE(host.Load(test::FixtureSheetFile()));
  ASSERT_TRUE(guest.Load(test::FixtureSheetFile()));
  host_game.Net().SetRelay("127.0.0.1", relay.Port());
  guest_game.Net().SetRelay("127.0.0.1", relay.Port());

  QStringList messages;
  QTimer::singleShot(50, [&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QDialog*>(widget);
      if (!dialog || !dialog->isVisible() || dialog->objectName() == "room") continue;
      dialog->findChild<QLineEdit*>("code")->setText("zzzz2222");
      dialog->accept();
    }
  });
  guest_game.Net().join_room_item()->trigger();
  ASSERT_TRUE(test::Wait(
      kWaitMs, [&] { return !guest_game.Net().Meeting() && !messages.isEmpty(); }, &messages));
  EXPECT_TRUE(messages[0].contains("no room has this code")) << messages[0].toStdString();
  EXPECT_FALSE(guest_game.Net().Connected());
  EXPECT_TRUE(guest.Timer2().isActive()) << "back on the selection screen";

  host_game.Net().create_room_item()->trigger();
  ASSERT_TRUE(test::Wait(
      kWaitMs, [&] { return !host_game.Net().RoomCode().isEmpty() && host_game.Net().room_box(); }));
  const QString code = host_game.Net().room_box()->findChild<QLineEdit*>("code")->text();
  EXPECT_EQ(code, host_game.Net().RoomCode());
  EXPECT_TRUE(host_game.Net().room_box()->findChild<QLineEdit*>("code")->isReadOnly());
  EXPECT_EQ(host.windowTitle().toStdString(), (Utf8("KARSTEneLUMDRA — ﾈｯﾄ 1P, room ") + code).toStdString());

  QTimer::singleShot(50, [&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QDialog*>(widget);
      if (!dialog || !dialog->isVisible() || dialog->objectName() == "room") continue;
      dialog->findChild<QLineEdit*>("code")->setText(code.toLower().remove('-'));
      dialog->accept();
    }
  });
  guest_game.Net().join_room_item()->trigger();
  ASSERT_TRUE(test::Wait(kWaitMs,
                         [&] {
                           return guest.windowTitle().endsWith(" ms, direct") &&
                                  host.windowTitle().endsWith(" ms, direct");
                         }))
      << guest.windowTitle().toStdString() << " / " << host.windowTitle().toStdString();
  EXPECT_TRUE(guest.windowTitle().startsWith(Utf8("KARSTEneLUMDRA — ﾈｯﾄ 2P, ")));
  EXPECT_EQ(host_game.Net().room_box(), nullptr) << "the code's box closes once the guest is in";
  host.begin()->trigger();
  ASSERT_TRUE(
      test::Wait(kWaitMs, [&] { return guest.Core().controls.Timer1 && guest.Core().s.Countdown == 0; }));
  guest_game.Net().leave_item()->trigger();
  ASSERT_TRUE(
      test::Wait(kWaitMs, [&] { return !guest_game.Net().Connected() && !host_game.Net().Connected(); }));
}

// The page's side of a room: a game on the fixture sheet and its session.
struct PagePlayer final : net::SessionEvents {
  PagePlayer() : rnd(1), g(rnd, shell) {}
  void Welcomed(std::uint64_t seed) override {
    rnd.SetState(seed);
    std::string error;
    EXPECT_TRUE(Startup(g, test::FixtureSheetFile(), &error)) << error;
  }
  void Ended(net::Ending, const std::string&) override { ended = true; }
  SplitMixRandom rnd;
  test::RecordingShell shell;
  Game g;
  bool ended = false;
};

// A page (the test's stand-in) joins the window's room: the window plays it
// through the relay over the game's own link, its title says so, the bout
// runs on both, and the page's leaving ends it on the window with a message.
TEST(NetPlayTest, AWindowPlaysAPageThroughTheRelay) {
  test::ThreadRelay relay;
  ASSERT_NE(relay.WsPort(), 0);
  DesktopGame host_game;
  FrmKNL& host = host_game.Window();
  ASSERT_TRUE(host.Load(test::FixtureSheetFile()));
  host_game.Net().SetRelay("127.0.0.1", relay.Port());
  host_game.Net().create_room_item()->trigger();
  ASSERT_TRUE(test::Wait(kWaitMs, [&] { return !host_game.Net().RoomCode().isEmpty(); }));
  std::uint64_t code = 0;
  ASSERT_TRUE(net::ParseRoomCode(host_game.Net().RoomCode().toStdString(), &code));

  test::PageEnd page(relay.WsPort(), false, code);
  ASSERT_TRUE(page.socket.open());
  PagePlayer player;
  net::SessionSettings settings;
  settings.role = net::Role::Guest;
  net::Session session(player.g, player.rnd, player, settings, page.transport, page.clock);
  std::string error;
  ASSERT_TRUE(session.Open(&error)) << error;
  QTimer steps;
  QObject::connect(&steps, &QTimer::timeout, [&] { session.Update(0); });
  steps.start(2);
  ASSERT_TRUE(test::Wait(kWaitMs, [&] { return host.windowTitle().endsWith(" ms, relay"); }))
      << host.windowTitle().toStdString();
  EXPECT_EQ(host_game.Net().room_box(), nullptr);
  host.begin()->trigger();
  ASSERT_TRUE(
      test::Wait(kWaitMs, [&] { return session.ConfirmedTick() > 20 && host.Core().controls.Timer1; }));
  EXPECT_TRUE(player.g.controls.Timer1) << "the page's bout runs too";
  session.Leave();
  QStringList messages;
  ASSERT_TRUE(test::Wait(
      kWaitMs, [&] { return !host_game.Net().Connected() && !messages.isEmpty(); }, &messages));
  EXPECT_TRUE(host.Timer2().isActive()) << "back on the selection screen";
}

}  // namespace
}  // namespace knl

int main(int argc, char** argv) {
  return knl::test::RunWindowTests(argc, argv);
}
