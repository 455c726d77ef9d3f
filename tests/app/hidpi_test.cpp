// The window on a screen scaled by 2 and by 1.5: the client area stays 640 x
// 400 logical pixels and the picture fills it. At a whole scale every game
// pixel is a crisp square of whole device pixels; in between, each device
// pixel shows the game pixels it covers, blended by the share it covers of
// each, so only the edges of game pixels blend.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMenuBar>
#include <QPixmap>
#include <cmath>
#include <cstdlib>

#include "app/screen_view.h"
#include "app/window.h"
#include "tests/app/window_test_main.h"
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

// The game pixels one device pixel row or column covers: the first, and the
// share of it; the rest is the next one's.
struct Cover {
  int first;
  double share;
};

Cover Covered(int device, qreal scale) {
  const double from = device / scale;
  const double to = (device + 1) / scale;
  const int first = static_cast<int>(std::floor(from + 1e-9));
  if (to <= first + 1 + 1e-9) return {first, 1.0};
  return {first, (first + 1 - from) * scale};
}

int Channel(Rgb colour, int shift) {
  return static_cast<int>((colour >> shift) & 0xff);
}

TEST(HiDpiTest, PictureFillsTheClientAreaAndOnlyGamePixelEdgesBlend) {
  FrmKNL w;
  ASSERT_TRUE(w.Load(test::FixtureSheetFile()));
  const Surface& Main = w.Core().v.Main;
  const QImage shown = w.Main()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QSize device = ScreenView::DeviceSize(QSize(640, 400), g_scale);
  ASSERT_EQ(shown.size(), device);
  const bool whole = g_scale == std::floor(g_scale);
  // Smooth reduction rounds each channel on its own way to the blend.
  const int tolerance = whole ? 0 : 2;

  int wrong = 0;
  for (int y = 0; y < device.height(); ++y) {
    const Cover row = Covered(y, g_scale);
    for (int x = 0; x < device.width(); ++x) {
      const Cover column = Covered(x, g_scale);
      const int x1 = std::min(column.first + 1, 639);
      const int y1 = std::min(row.first + 1, 399);
      for (int shift : {0, 8, 16}) {
        const double top = column.share * Channel(Main.PixelAt(column.first, row.first), shift) +
                           (1 - column.share) * Channel(Main.PixelAt(x1, row.first), shift);
        const double bottom = column.share * Channel(Main.PixelAt(column.first, y1), shift) +
                              (1 - column.share) * Channel(Main.PixelAt(x1, y1), shift);
        const double expected = row.share * top + (1 - row.share) * bottom;
        if (std::abs(Channel(shown.pixel(x, y), shift) - expected) > tolerance + 0.5) {
          ++wrong;
          break;
        }
      }
    }
  }
  EXPECT_EQ(wrong, 0) << "of " << device.width() * device.height() << " device pixels";
}

}  // namespace
}  // namespace knl

int main(int argc, char** argv) {
  // KNL_TEST_SCALE picks the screen's scale for a second run; 2 by default.
  const QByteArray scale = qEnvironmentVariableIsSet("KNL_TEST_SCALE") ? qgetenv("KNL_TEST_SCALE") : "2";
  knl::g_scale = scale.toDouble();
  qputenv("QT_SCALE_FACTOR", scale);
  return knl::test::RunWindowTests(argc, argv);
}
