// Three windows of one test that meet online over 127.0.0.1 (a host, a guest
// and a spectator), each game keeping its replays in the test's own data
// folder; and the bout they play to its result. Every wait is bounded.
#pragma once

#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>
#include <string>

#include "app/desktop_game.h"
#include "app/net_play.h"
#include "app/replay_play.h"
#include "app/replay_spectate.h"
#include "app/window.h"
#include "tests/app/window_test_main.h"
#include "tests/support/fixtures.h"

namespace knl::test {

// Every wait ends within this: whole bouts are played and kept on the way.
constexpr int kOnlineWaitMs = 30000;

class OnlineWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(data_set_) << "no data folder of the test's own";
    for (FrmKNL* w : {&host, &guest, &spectator}) ASSERT_TRUE(w->Load(FixtureSheetFile()));
  }

  // The host on a free port of 127.0.0.1.
  void Host() {
    std::string error;
    ASSERT_TRUE(host_game.Net().Host("127.0.0.1", 0, &error)) << error;
  }

  // The guest joins the host; both titles show their round trip.
  void Join() {
    std::string error;
    ASSERT_TRUE(guest_game.Net().Join("127.0.0.1", host_game.Net().Port(), &error)) << error;
    ASSERT_TRUE(Wait(kOnlineWaitMs, [&] {
      return guest.windowTitle().endsWith(" ms") && host.windowTitle().endsWith(" ms");
    }));
  }

  // Both players hold an attack until the bout ends; all three windows show
  // the one result box, and the spectator counts the players' wins.
  void PlayToTheResult(QStringList* messages) {
    host.KeyDown(102);
    guest.KeyDown(68);
    ASSERT_TRUE(Wait(
        kOnlineWaitMs, [&] { return host_game.Replays().Last() && !spectator.Core().controls.Timer1; },
        messages));
    ASSERT_TRUE(Wait(
        kOnlineWaitMs, [&] { return messages->size() >= 3; }, messages));
    EXPECT_EQ(messages->count(messages->first()), 3) << messages->join(" | ").toStdString();
    EXPECT_EQ(spectator.Core().s.Wins[0], host.Core().s.Wins[0]);
    EXPECT_EQ(spectator.Core().s.Wins[1], host.Core().s.Wins[1]);
  }

 private:
  // The replays go to a folder of the test's own, set before the games read it.
  static bool KeepDataIn(const QTemporaryDir& dir) {
    return dir.isValid() && qputenv("XDG_DATA_HOME", dir.path().toLocal8Bit());
  }

  QTemporaryDir data_;
  bool data_set_ = KeepDataIn(data_);

 protected:
  DesktopGame host_game, guest_game, spectator_game;
  FrmKNL &host = host_game.Window(), &guest = guest_game.Window(), &spectator = spectator_game.Window();
};

}  // namespace knl::test
