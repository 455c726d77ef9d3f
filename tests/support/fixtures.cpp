#include "tests/support/fixtures.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "engine/startup.h"
#include "gfx/bmp.h"

namespace knl::test {

float ScriptedRandom::Rnd() {
  if (next_ >= values_.size()) {
    ADD_FAILURE() << "drew random number " << next_ + 1 << " of " << values_.size();
    ++next_;
    return 0;
  }
  return values_[next_++];
}

Rgb FixtureColour(int chara, int column) {
  return MakeRgb(40 + 60 * chara, 8 * column + 8, 200);
}

void MakeFixtureSheet(Surface& sheet) {
  sheet.Resize(30 * 64, 6 * 64);
  for (int k = 0; k < 3; ++k) {
    for (int c = 0; c < 30; ++c) {
      const int x0 = 64 * c, image_y = 128 * k, mask_y = image_y + 64;
      for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
          const bool inside = x >= 24 && x < 40 && y >= 20 && y < 44;
          sheet.Row(image_y + y)[x0 + x] = inside ? FixtureColour(k, c) : 0;
          sheet.Row(mask_y + y)[x0 + x] = inside ? 0 : 0xFFFFFF;
        }
      }
    }
  }
}

const std::string& FixtureSheetFile() {
  static const std::string path = [] {
    Surface sheet;
    MakeFixtureSheet(sheet);
    const auto file =
        std::filesystem::temp_directory_path() / ("knl-fixture-sheet-" + std::to_string(::getpid()) + ".bmp");
    std::string error;
    if (!SaveBitmapFile(sheet, file.string(), &error)) ADD_FAILURE() << error;
    return file.string();
  }();
  return path;
}

StartedGame::StartedGame(std::uint64_t seed) : rnd(seed), g(rnd, shell) {
  std::string error;
  if (!Startup(g, FixtureSheetFile(), &error)) ADD_FAILURE() << error;
}

}  // namespace knl::test
