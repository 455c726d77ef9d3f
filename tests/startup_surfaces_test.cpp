// Start-up on surfaces made ahead, on another thread, as the window makes
// them while the toolkit comes up: the same game as start-up from the file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <utility>

#include "engine/startup.h"
#include "tests/support/fixtures.h"

namespace knl {
namespace {

void ExpectSameSurface(const Surface& got, const Surface& want, const char* name) {
  EXPECT_EQ(got.Width(), want.Width()) << name;
  EXPECT_EQ(got.Height(), want.Height()) << name;
  EXPECT_TRUE(got.Pixels() == want.Pixels()) << name;
  EXPECT_EQ(got.ForeColor, want.ForeColor) << name;
  EXPECT_EQ(got.FillMode, want.FillMode) << name;
  EXPECT_EQ(got.FontName, want.FontName) << name;
}

TEST(StartupSurfaces, MadeOnAnotherThreadTheyStartTheSameGame) {
  const test::StartedGame from_file(7);

  test::CountingRandom rnd(7);
  test::RecordingShell shell;
  Game g(rnd, shell);
  Surfaces made;
  std::string error;
  bool ok = false;
  std::thread([&] { ok = MakeSurfaces(made, test::FixtureSheetFile(), &error); }).join();
  ASSERT_TRUE(ok) << error;
  Startup(g, std::move(made));

  EXPECT_EQ(std::memcmp(&g.s, &from_file.g.s, sizeof(GameState)), 0);
  ExpectSameSurface(g.v.Main, from_file.g.v.Main, "Main");
  ExpectSameSurface(g.v.Back, from_file.g.v.Back, "Back");
  ExpectSameSurface(g.v.Chra, from_file.g.v.Chra, "Chra");
  EXPECT_EQ(shell.presents, from_file.shell.presents);
  EXPECT_EQ(g.controls.Timer2, from_file.g.controls.Timer2);
  // The pixels moved into the game rather than being copied: what is left is looked at on purpose.
  EXPECT_EQ(made.Chra.Width(), 0);          // NOLINT(bugprone-use-after-move)
  EXPECT_TRUE(made.Main.Pixels().empty());  // NOLINT(bugprone-use-after-move)
}

TEST(StartupSurfaces, UnreadableSheetGivesStartupsReason) {
  for (const char* file : {"no-such-sheet.bmp", KNL_SOURCE_DIR "/README.md", KNL_SOURCE_DIR}) {
    Surfaces made;
    std::string made_error;
    EXPECT_FALSE(MakeSurfaces(made, file, &made_error)) << file;

    test::CountingRandom rnd(1);
    test::RecordingShell shell;
    Game g(rnd, shell);
    std::string startup_error;
    EXPECT_FALSE(Startup(g, file, &startup_error)) << file;
    EXPECT_EQ(made_error, startup_error);
    EXPECT_NE(made_error.find(file), std::string::npos) << made_error;
  }
}

}  // namespace
}  // namespace knl
