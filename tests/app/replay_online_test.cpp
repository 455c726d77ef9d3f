// An online bout between two windows over 127.0.0.1 is kept as a replay on
// both sides: the same replay, which plays back as the bout was played.
// Every wait is bounded.
#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>
#include <string>

#include "app/desktop_game.h"
#include "app/net_play.h"
#include "app/replay_play.h"
#include "app/replay_spectate.h"
#include "app/window.h"
#include "replay/player.h"
#include "replay/replay_file.h"
#include "tests/app/window_test_main.h"
#include "tests/support/fixtures.h"

namespace knl {
namespace {

// Every wait ends within this: whole bouts are played and kept on the way.
constexpr int kWaitMs = 30000;

TEST(ReplayOnlineTest, BothSidesKeepTheBoutAndItPlaysBack) {
  QTemporaryDir data;
  ASSERT_TRUE(data.isValid());
  qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
  DesktopGame host_game, guest_game;
  FrmKNL &host = host_game.Window(), &guest = guest_game.Window();
  ASSERT_TRUE(host.Load(test::FixtureSheetFile()));
  ASSERT_TRUE(guest.Load(test::FixtureSheetFile()));
  std::string error;
  ASSERT_TRUE(host_game.Net().Host("127.0.0.1", 0, &error)) << error;
  ASSERT_TRUE(guest_game.Net().Join("127.0.0.1", host_game.Net().Port(), &error)) << error;
  ASSERT_TRUE(test::Wait(
      kWaitMs, [&] { return guest.windowTitle().endsWith(" ms") && host.windowTitle().endsWith(" ms"); }));

  host.begin()->trigger();
  ASSERT_TRUE(
      test::Wait(kWaitMs, [&] { return guest.Core().controls.Timer1 && host.Core().controls.Timer1; }));
  // Both walk off the floor, each on its own keys: a short bout.
  host.KeyDown(102);
  guest.KeyDown(68);
  ASSERT_TRUE(test::Wait(kWaitMs, [&] { return host_game.Replays().Last() && guest_game.Replays().Last(); }));
  const replay::Replay& kept = *host_game.Replays().Last();
  EXPECT_EQ(replay::Encode(kept), replay::Encode(*guest_game.Replays().Last()));
  EXPECT_FALSE(kept.events.empty());
  EXPECT_TRUE(replay::Verify(kept, test::FixtureSheetFile(), &error)) << error;
  EXPECT_NE(host_game.Replays().LastKeptFile(), guest_game.Replays().LastKeptFile());
  replay::Replay loaded;
  ASSERT_TRUE(replay::LoadReplay(guest_game.Replays().LastKeptFile(), &loaded, &error)) << error;
  EXPECT_EQ(replay::Encode(loaded), replay::Encode(kept));
  host_game.Net().Leave();
  test::Wait(kWaitMs, [&] { return !guest_game.Net().Connected(); });
}

// A third window watches the bout live, as the players agree on its ticks.
TEST(ReplayOnlineTest, ASpectatorWatchesTheBoutToItsResult) {
  QTemporaryDir data;
  ASSERT_TRUE(data.isValid());
  qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
  DesktopGame host_game, guest_game, spectator_game;
  FrmKNL &host = host_game.Window(), &guest = guest_game.Window(), &spectator = spectator_game.Window();
  for (FrmKNL* w : {&host, &guest, &spectator}) ASSERT_TRUE(w->Load(test::FixtureSheetFile()));
  const std::uint64_t own_seed = spectator.Seed();
  std::string error;
  ASSERT_TRUE(host_game.Net().Host("127.0.0.1", 0, &error)) << error;
  ASSERT_NE(host_game.Net().SpectatorPort(), 0);
  ASSERT_TRUE(spectator_game.Replays().Spectator().Watch("127.0.0.1", host_game.Net().SpectatorPort()));
  EXPECT_TRUE(spectator.windowTitle().endsWith(QString::fromUtf8("観戦")))
      << spectator.windowTitle().toStdString();
  ASSERT_TRUE(guest_game.Net().Join("127.0.0.1", host_game.Net().Port(), &error)) << error;
  ASSERT_TRUE(test::Wait(
      kWaitMs, [&] { return guest.windowTitle().endsWith(" ms") && host.windowTitle().endsWith(" ms"); }));

  // One that comes in during a bout waits for the next: let it in before the bout begins.
  ASSERT_TRUE(test::Wait(kWaitMs, [&] { return host_game.Net().Spectators() == 1; }));
  host.begin()->trigger();
  ASSERT_TRUE(test::Wait(kWaitMs, [&] { return spectator.Core().controls.Timer1; }));
  EXPECT_FALSE(spectator.Timer1().isActive()) << "the host's messages run the spectator's ticks";
  host.KeyDown(102);
  guest.KeyDown(68);
  QStringList messages;
  ASSERT_TRUE(test::Wait(
      kWaitMs, [&] { return host_game.Replays().Last() && !spectator.Core().controls.Timer1; }, &messages));
  // The result, once in each window: the players' two and the spectator's.
  ASSERT_TRUE(test::Wait(
      kWaitMs, [&] { return messages.size() >= 3; }, &messages));
  EXPECT_EQ(messages.size(), 3) << messages.join(" | ").toStdString();
  EXPECT_EQ(messages.count(messages[0]), 3) << messages.join(" | ").toStdString();
  EXPECT_EQ(spectator.Core().s.Wins[0], host.Core().s.Wins[0]);
  EXPECT_EQ(spectator.Core().s.Wins[1], host.Core().s.Wins[1]);
  EXPECT_EQ(spectator.Core().s.Wins[0] + spectator.Core().s.Wins[1] + (host.Core().s.Over == 3 ? 1 : 0), 1);

  // The host goes: one message, and the spectator's own game comes back.
  host_game.Net().Leave();
  ASSERT_TRUE(test::Wait(
      kWaitMs, [&] { return !spectator_game.Replays().Spectating(); }, &messages));
  EXPECT_EQ(spectator.Seed(), own_seed);
  EXPECT_FALSE(spectator.windowTitle().contains(QString::fromUtf8("観戦")));
  EXPECT_TRUE(spectator.Core().controls.Timer2);
  test::Wait(kWaitMs, [&] { return !guest_game.Net().Connected(); });
}

}  // namespace
}  // namespace knl

int main(int argc, char** argv) {
  return knl::test::RunWindowTests(argc, argv);
}
