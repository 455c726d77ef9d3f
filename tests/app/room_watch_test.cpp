// A third window watches a room's bout by the room's code, typed into
// "観戦...": the relay finds the host's spectators' port, and the bout plays
// there to the players' result. A code no room has is one message, and the
// window's own game comes back. One that comes in during a bout catches up
// with it at double speed and sees the same result. Every wait is bounded.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QInputDialog>
#include <QStringList>
#include <QTimer>
#include <string>

#include "net/room_code.h"
#include "tests/app/online_windows.h"
#include "tests/support/thread_relay.h"

namespace knl {
namespace {

constexpr int kWaitMs = test::kOnlineWaitMs;

// "観戦..." with `text` typed into its box.
void AskToWatch(DesktopGame& game, const QString& text) {
  QTimer::singleShot(50, [text] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* box = qobject_cast<QInputDialog*>(widget); box && box->isVisible()) {
        box->setTextValue(text);
        box->accept();
      }
    }
  });
  game.Replays().watch_item()->trigger();
}

using RoomWatchTest = test::OnlineWindows;

TEST_F(RoomWatchTest, ASpectatorWatchesARoomsBoutByItsCode) {
  test::ThreadRelay relay;
  ASSERT_NE(relay.Port(), 0);
  for (DesktopGame* g : {&host_game, &guest_game, &spectator_game})
    g->Net().SetRelay("127.0.0.1", relay.Port());
  const std::uint64_t own_seed = spectator.Seed();

  QStringList messages;
  AskToWatch(spectator_game, "zzzz2222");
  ASSERT_TRUE(test::Wait(
      kWaitMs, [&] { return !spectator_game.Replays().Spectating() && !messages.isEmpty(); }, &messages));
  EXPECT_TRUE(messages[0].contains("no room has this code")) << messages[0].toStdString();
  EXPECT_EQ(spectator.Seed(), own_seed);
  EXPECT_TRUE(spectator.Timer2().isActive()) << "back on the selection screen";
  messages.clear();

  std::string error;
  ASSERT_TRUE(host_game.Net().CreateRoom(&error)) << error;
  ASSERT_TRUE(test::Wait(kWaitMs, [&] { return !host_game.Net().RoomCode().isEmpty(); }));
  const QString code = host_game.Net().RoomCode();
  AskToWatch(spectator_game, code.toLower());
  ASSERT_TRUE(spectator_game.Replays().Spectating() ||
              test::Wait(kWaitMs, [&] { return spectator_game.Replays().Spectating(); }));
  EXPECT_TRUE(spectator.windowTitle().endsWith(QString::fromUtf8("観戦")))
      << spectator.windowTitle().toStdString();
  std::uint64_t value = 0;
  ASSERT_TRUE(net::ParseRoomCode(code.toStdString(), &value));
  ASSERT_TRUE(guest_game.Net().JoinRoom(value, &error)) << error;
  ASSERT_TRUE(test::Wait(kWaitMs,
                         [&] {
                           return guest.windowTitle().endsWith(" ms, direct") &&
                                  host.windowTitle().endsWith(" ms, direct");
                         }))
      << guest.windowTitle().toStdString() << " / " << host.windowTitle().toStdString();

  // One that comes in during a bout waits for the next: let it in before the bout begins.
  ASSERT_TRUE(test::Wait(
      kWaitMs, [&] { return host_game.Net().Spectators() == 1; }, &messages))
      << messages.join(" | ").toStdString();
  host.begin()->trigger();
  ASSERT_TRUE(test::Wait(kWaitMs, [&] { return spectator.Core().controls.Timer1; }));
  ASSERT_NO_FATAL_FAILURE(PlayToTheResult(&messages));

  host_game.Net().Leave();
  ASSERT_TRUE(test::Wait(
      kWaitMs, [&] { return !spectator_game.Replays().Spectating(); }, &messages));
  EXPECT_EQ(spectator.Seed(), own_seed);
  test::Wait(kWaitMs, [&] { return !guest_game.Net().Connected(); });
}

TEST_F(RoomWatchTest, ASpectatorComingInDuringABoutCatchesUp) {
  ASSERT_NO_FATAL_FAILURE(Host());
  ASSERT_NO_FATAL_FAILURE(Join());
  host.begin()->trigger();
  // Some keys and some ticks of the bout before the spectator comes.
  host.KeyDown(100);
  QElapsedTimer clock;
  clock.start();
  test::Wait(kWaitMs, [&] { return clock.elapsed() > 700; });
  host.KeyUp(100);
  ASSERT_TRUE(host.Core().controls.Timer1) << "the bout is still on";

  QStringList messages;
  ASSERT_TRUE(spectator_game.Replays().Spectator().Watch("127.0.0.1", host_game.Net().SpectatorPort()));
  ASSERT_TRUE(test::Wait(
      kWaitMs, [&] { return spectator_game.Replays().Spectator().CatchingUp(); }, &messages))
      << messages.join(" | ").toStdString();
  ASSERT_TRUE(test::Wait(
      kWaitMs, [&] { return !spectator_game.Replays().Spectator().CatchingUp(); }, &messages));
  EXPECT_TRUE(spectator.Core().controls.Timer1) << "caught up with the bout, which goes on";
  ASSERT_NO_FATAL_FAILURE(PlayToTheResult(&messages));
  host_game.Net().Leave();
  test::Wait(
      kWaitMs, [&] { return !guest_game.Net().Connected() && !spectator_game.Replays().Spectating(); },
      &messages);
}

}  // namespace
}  // namespace knl

int main(int argc, char** argv) {
  return knl::test::RunWindowTests(argc, argv);
}
