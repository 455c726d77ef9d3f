// The window on a screen scaled by 2 and by 2.5: the client area stays 640 x
// 400 logical pixels, and every game pixel is shown as a crisp square of
// whole device pixels, centred, with no smoothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMenuBar>
#include <QPixmap>
#include <cmath>

#include "app/screen_view.h"
#include "app/window.h"
#include "tests/support/fixtures.h"

namespace knl {
namespace {

// The scale of the screen this program runs on; main() sets it before the toolkit starts.
qreal g_scale = 2;

TEST(HiDpiTest, ClientAreaStays640x400LogicalPixels) {
  FrmKNL w;
  ASSERT_TRUE(w.Load(test::FixtureSheetFile()));
  EXPECT_DOUBLE_EQ(w.devicePixelRatioF(), g_scale);
  EXPECT_EQ(w.Main()->geometry(), QRect(0, w.menuBar()->height(), 640, 400));
}

TEST(HiDpiTest, EveryGamePixelIsAUniformSquareOfTheWholeFactor) {
  FrmKNL w;
  ASSERT_TRUE(w.Load(test::FixtureSheetFile()));
  const Surface& Main = w.Core().v.Main;
  const QImage shown = w.Main()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const int factor = ScreenView::WholeFactor(g_scale);
  const int device_width = static_cast<int>(std::lround(640 * g_scale));
  const int device_height = static_cast<int>(std::lround(400 * g_scale));
  ASSERT_EQ(shown.size(), QSize(device_width, device_height));
  const int left = (device_width - 640 * factor) / 2;
  const int top = (device_height - 400 * factor) / 2;

  int wrong = 0;
  for (int y = 0; y < device_height; ++y) {
    for (int x = 0; x < device_width; ++x) {
      const int gx = x - left;
      const int gy = y - top;
      const bool inside = gx >= 0 && gy >= 0 && gx < 640 * factor && gy < 400 * factor;
      const Rgb expected = inside ? Main.PixelAt(gx / factor, gy / factor) : 0;
      wrong += (shown.pixel(x, y) & kRgbMask) != expected;
    }
  }
  EXPECT_EQ(wrong, 0) << "of " << device_width * device_height << " device pixels";
}

}  // namespace
}  // namespace knl

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // KNL_TEST_SCALE picks the screen's scale for a second run; 2 by default.
  const QByteArray scale = qEnvironmentVariableIsSet("KNL_TEST_SCALE") ? qgetenv("KNL_TEST_SCALE") : "2";
  knl::g_scale = scale.toDouble();
  qputenv("QT_SCALE_FACTOR", scale);
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
