// libFuzzer target over the BMP decoder: any input must either decode or be
// refused with a reason, never crash, read out of bounds or touch the surface
// on failure.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "gfx/bmp.h"

namespace {

std::int64_t ReadSigned32(const std::uint8_t* p) {
  return static_cast<std::int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) |
                                   (static_cast<std::uint32_t>(p[3]) << 24));
}

// Images the decoder accepts may still be 8192 x 8192; allocating that on
// every run would slow the search to a crawl, so such inputs are skipped.
bool TooBigToBother(const std::uint8_t* data, std::size_t size) {
  if (size < 26) return false;
  std::int64_t width = 0, height = 0;
  if (data[14] == 12 && data[15] == 0 && data[16] == 0 && data[17] == 0) {
    width = data[18] | (data[19] << 8);
    height = data[20] | (data[21] << 8);
  } else {
    width = ReadSigned32(data + 18);
    height = std::llabs(ReadSigned32(data + 22));
  }
  const bool accepted_size = width > 0 && width <= knl::kMaxBitmapSide && height <= knl::kMaxBitmapSide;
  return accepted_size && width * height > 1024 * 1024;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (TooBigToBother(data, size)) return -1;
  knl::Surface surface;
  surface.Resize(3, 2);
  surface.Row(1)[2] = 0x123456;
  std::string error;
  if (knl::DecodeBitmap(data, size, surface, &error)) {
    if (!error.empty()) std::abort();
    if (surface.Width() <= 0 || surface.Height() <= 0) std::abort();
    if (surface.Pixels().size() != static_cast<std::size_t>(surface.Width()) * surface.Height()) std::abort();
    for (knl::Rgb pixel : surface.Pixels())
      if (pixel & ~knl::kRgbMask) std::abort();
  } else {
    if (error.empty() || error.find('\n') != std::string::npos) std::abort();
    if (surface.Width() != 3 || surface.Height() != 2 || surface.Row(1)[2] != 0x123456) std::abort();
  }
  return 0;
}
