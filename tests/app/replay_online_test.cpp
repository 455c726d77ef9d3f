// An online bout between two windows over 127.0.0.1 is kept as a replay on
// both sides: the same replay, which plays back as the bout was played.
// Every wait is bounded.
#include <gtest/gtest.h>

#include <QStringList>
#include <string>

#include "replay/player.h"
#include "replay/replay_file.h"
#include "tests/app/online_windows.h"

namespace knl {
namespace {

constexpr int kWaitMs = test::kOnlineWaitMs;

using ReplayOnlineTest = test::OnlineWindows;

TEST_F(ReplayOnlineTest, BothSidesKeepTheBoutAndItPlaysBack) {
  ASSERT_NO_FATAL_FAILURE(Host());
  ASSERT_NO_FATAL_FAILURE(Join());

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
  std::string error;
  EXPECT_TRUE(replay::Verify(kept, test::FixtureSheetFile(), &error)) << error;
  EXPECT_NE(host_game.Replays().LastKeptFile(), guest_game.Replays().LastKeptFile());
  replay::Replay loaded;
  ASSERT_TRUE(replay::LoadReplay(guest_game.Replays().LastKeptFile(), &loaded, &error)) << error;
  EXPECT_EQ(replay::Encode(loaded), replay::Encode(kept));
  host_game.Net().Leave();
  test::Wait(kWaitMs, [&] { return !guest_game.Net().Connected(); });
}

// A third window watches the bout live, as the players agree on its ticks.
TEST_F(ReplayOnlineTest, ASpectatorWatchesTheBoutToItsResult) {
  const std::uint64_t own_seed = spectator.Seed();
  ASSERT_NO_FATAL_FAILURE(Host());
  ASSERT_NE(host_game.Net().SpectatorPort(), 0);
  ASSERT_TRUE(spectator_game.Replays().Spectator().Watch("127.0.0.1", host_game.Net().SpectatorPort()));
  EXPECT_TRUE(spectator.windowTitle().endsWith(QString::fromUtf8("観戦")))
      << spectator.windowTitle().toStdString();
  ASSERT_NO_FATAL_FAILURE(Join());

  // Let it in before the bout begins, to see the bout from its start.
  ASSERT_TRUE(test::Wait(kWaitMs, [&] { return host_game.Net().Spectators() == 1; }));
  host.begin()->trigger();
  ASSERT_TRUE(test::Wait(kWaitMs, [&] { return spectator.Core().controls.Timer1; }));
  EXPECT_FALSE(spectator.Timer1().isActive()) << "the host's messages run the spectator's ticks";
  // The result, once in each window: the players' two and the spectator's.
  QStringList messages;
  ASSERT_NO_FATAL_FAILURE(PlayToTheResult(&messages));
  EXPECT_EQ(messages.size(), 3) << messages.join(" | ").toStdString();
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
