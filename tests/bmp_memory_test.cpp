// Reading the sheet holds its pixels and a small read buffer, never the
// file's bytes as a whole beside them, and keeps nothing else once it returns.
// Every allocation of this program is counted here.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "gfx/bmp.h"
#include "tests/support/fixtures.h"

namespace {

std::atomic<std::size_t> live_bytes{0};
std::atomic<std::size_t> peak_bytes{0};
constexpr std::size_t kHeader = alignof(std::max_align_t);

}  // namespace

void* operator new(std::size_t size) {
  auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
  if (!block) throw std::bad_alloc();
  *reinterpret_cast<std::size_t*>(block) = size;
  const std::size_t now = live_bytes += size;
  for (std::size_t peak = peak_bytes; now > peak && !peak_bytes.compare_exchange_weak(peak, now);) {
  }
  return block + kHeader;
}

void operator delete(void* p) noexcept {
  if (!p) return;
  auto* block = static_cast<unsigned char*>(p) - kHeader;
  live_bytes -= *reinterpret_cast<std::size_t*>(block);
  std::free(block);
}

void operator delete(void* p, std::size_t) noexcept {
  operator delete(p);
}

namespace knl {
namespace {

TEST(BitmapMemory, SheetIsReadARowAtATimeAndNothingStaysButItsPixels) {
  const std::string& file = test::FixtureSheetFile();
  Surface sheet;
  const std::size_t before = live_bytes;
  peak_bytes = before;
  std::string error;
  ASSERT_TRUE(LoadBitmapFile(sheet, file, &error)) << error;
  const std::size_t pixels = sheet.Pixels().capacity() * sizeof(Rgb);
  const std::size_t file_bytes = 54 + static_cast<std::size_t>(sheet.Width()) * 3 * sheet.Height();
  ASSERT_EQ(sheet.Width(), 1920);

  EXPECT_EQ(live_bytes - before, pixels) << "only the pixels stay";
  EXPECT_LE(peak_bytes - before, pixels + 128 * 1024)
      << "the file's " << file_bytes << " bytes were held beside the pixels";
}

}  // namespace
}  // namespace knl
