#include "gfx/bmp.h"

#include <cerrno>
#include <cstring>
#include <fstream>

namespace knl {
namespace {

void PutLittleEndian(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

bool DecodeBitmap(const std::uint8_t*, std::size_t, Surface&, std::string* error) {
  if (error) *error = "decoder not ready";
  return false;
}

bool LoadBitmapFile(Surface& surface, const std::string& file, std::string* error) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string reason;
  if (!in && !in.eof()) {
    if (error) *error = file + ": file not found";
    return false;
  }
  if (!DecodeBitmap(bytes.data(), bytes.size(), surface, &reason)) {
    if (error) *error = file + ": " + reason;
    return false;
  }
  return true;
}

std::vector<std::uint8_t> EncodeBitmap24(const Surface& surface) {
  const std::uint32_t width = static_cast<std::uint32_t>(surface.Width());
  const std::uint32_t height = static_cast<std::uint32_t>(surface.Height());
  const std::uint32_t row_size = (width * 3 + 3) & ~3u;
  const std::uint32_t pixel_offset = 14 + 40;
  const std::uint32_t image_size = row_size * height;

  std::vector<std::uint8_t> out;
  out.reserve(pixel_offset + image_size);
  out.push_back('B');
  out.push_back('M');
  PutLittleEndian(out, pixel_offset + image_size, 4);
  PutLittleEndian(out, 0, 4);  // reserved
  PutLittleEndian(out, pixel_offset, 4);

  PutLittleEndian(out, 40, 4);  // BITMAPINFOHEADER
  PutLittleEndian(out, width, 4);
  PutLittleEndian(out, height, 4);  // positive: bottom-up rows
  PutLittleEndian(out, 1, 2);       // planes
  PutLittleEndian(out, 24, 2);      // bits per pixel
  PutLittleEndian(out, 0, 4);       // BI_RGB
  PutLittleEndian(out, image_size, 4);
  PutLittleEndian(out, 2835, 4);  // 72 dots per inch, in pixels per metre
  PutLittleEndian(out, 2835, 4);
  PutLittleEndian(out, 0, 4);  // colours used
  PutLittleEndian(out, 0, 4);  // important colours

  for (int y = surface.Height() - 1; y >= 0; --y) {
    const Rgb* row = surface.Row(y);
    for (int x = 0; x < surface.Width(); ++x) PutLittleEndian(out, row[x], 3);  // blue, green, red
    for (std::uint32_t pad = width * 3; pad < row_size; ++pad) out.push_back(0);
  }
  return out;
}

bool SaveBitmapFile(const Surface& surface, const std::string& file, std::string* error) {
  const std::vector<std::uint8_t> bytes = EncodeBitmap24(surface);
  errno = 0;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (out) out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (out) out.close();
  if (!out) {
    if (error) *error = file + ": cannot be written (" + (errno ? std::strerror(errno) : "write failed") + ")";
    return false;
  }
  return true;
}

}  // namespace knl
