// The game's style reads the menu bar's overflow icon only when it is first
// drawn: the same picture as the platform's style, the same menu bar.
#include "app/lazy_icon_style.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMenuBar>
#include <QStyleFactory>
#include <memory>
#include <string>

#include "app/desktop_game.h"
#include "app/startup_preload.h"
#include "app/window.h"
#include "tests/app/window_test_main.h"
#include "tests/support/fixtures.h"

namespace knl {
namespace {

// The whole bar, online play's and the replays' menus too.
QImage MenuBarPicture() {
  DesktopGame game;
  EXPECT_TRUE(game.Window().Load(test::FixtureSheetFile()));
  return game.Window().menuBar()->grab().toImage();
}

TEST(LazyIconStyle, OverflowIconIsThePlatformStylesPicture) {
  const QString name = QApplication::style()->name();
  const std::unique_ptr<QStyle> plain(QStyleFactory::create(name));
  LazyIconStyle lazy(name);
  for (QStyle::StandardPixmap icon :
       {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_DialogOkButton}) {
    const QIcon want = plain->standardIcon(icon);
    const QIcon got = lazy.standardIcon(icon);
    EXPECT_FALSE(got.isNull());
    for (int size : {16, 32}) {
      EXPECT_EQ(got.actualSize(QSize(size, size)), want.actualSize(QSize(size, size))) << icon << " " << size;
      EXPECT_EQ(got.pixmap(size).toImage(), want.pixmap(size).toImage()) << icon << " at " << size;
    }
  }
}

TEST(LazyIconStyle, MenuBarLooksTheSame) {
  const QImage plain = MenuBarPicture();
  QApplication::setStyle(new LazyIconStyle(QApplication::style()->name()));
  const QImage lazy = MenuBarPicture();
  ASSERT_FALSE(plain.isNull());
  EXPECT_EQ(lazy.size(), plain.size());
  EXPECT_TRUE(lazy == plain) << "the game's style draws another menu bar";
}

TEST(StartupPreload, GivesItsSurfacesOnceOrTheSheetsReason) {
  StartupPreload good(test::FixtureSheetFile());
  Surfaces made;
  std::string error;
  ASSERT_TRUE(good.Take(&made, &error)) << error;
  EXPECT_EQ(made.Chra.Width(), 1920);
  EXPECT_EQ(made.Main.Width(), 640);
  EXPECT_EQ(made.Back.Height(), 400);
  EXPECT_FALSE(good.Take(&made, &error));
  EXPECT_NE(error.find("already taken"), std::string::npos) << error;

  StartupPreload missing("no-such-sheet.bmp");
  EXPECT_FALSE(missing.Take(&made, &error));
  EXPECT_EQ(error.find("no-such-sheet.bmp: "), 0u) << error;
  // One never taken waits for its threads as it goes.
  StartupPreload untaken(test::FixtureSheetFile());
}

}  // namespace
}  // namespace knl

int main(int argc, char** argv) {
  return knl::test::RunWindowTests(argc, argv);
}
