#include "gfx/png.h"

#include <zlib.h>

#include "gfx/file_io.h"

namespace knl {
namespace {

void PutBigEndian32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 24));
  out.push_back(static_cast<std::uint8_t>(value >> 16));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

// A chunk is its length, its type, its data and a CRC over type and data.
void PutChunk(std::vector<std::uint8_t>& out, const char type[4], const std::vector<std::uint8_t>& data) {
  PutBigEndian32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t type_at = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  const uLong crc = crc32(0L, out.data() + type_at, static_cast<uInt>(4 + data.size()));
  PutBigEndian32(out, static_cast<std::uint32_t>(crc));
}

// Each scanline starts with filter type 0 (none), then R, G, B per pixel.
std::vector<std::uint8_t> Scanlines(const Surface& surface) {
  std::vector<std::uint8_t> raw;
  raw.reserve(static_cast<std::size_t>(surface.Height()) *
              (1 + 3 * static_cast<std::size_t>(surface.Width())));
  for (int y = 0; y < surface.Height(); ++y) {
    raw.push_back(0);
    const Rgb* row = surface.Row(y);
    for (int x = 0; x < surface.Width(); ++x) {
      raw.push_back(static_cast<std::uint8_t>(row[x] >> 16));
      raw.push_back(static_cast<std::uint8_t>(row[x] >> 8));
      raw.push_back(static_cast<std::uint8_t>(row[x]));
    }
  }
  return raw;
}

std::vector<std::uint8_t> Deflate(const std::vector<std::uint8_t>& raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> packed(size);
  compress2(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()), Z_DEFAULT_COMPRESSION);
  packed.resize(size);
  return packed;
}

// The C library's text for an error, starting in lower case to sit inside a message.
}  // namespace

std::vector<std::uint8_t> EncodePng(const Surface& surface) {
  static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> out(kSignature, kSignature + 8);

  std::vector<std::uint8_t> header;
  PutBigEndian32(header, static_cast<std::uint32_t>(surface.Width()));
  PutBigEndian32(header, static_cast<std::uint32_t>(surface.Height()));
  header.push_back(8);  // bits per channel
  header.push_back(2);  // colour type: RGB
  header.push_back(0);  // deflate
  header.push_back(0);  // adaptive filtering
  header.push_back(0);  // no interlace
  PutChunk(out, "IHDR", header);
  PutChunk(out, "IDAT", Deflate(Scanlines(surface)));
  PutChunk(out, "IEND", {});
  return out;
}

bool SavePngFile(const Surface& surface, const std::string& file, std::string* error) {
  return WriteWholeFile(file, EncodePng(surface), error);
}

}  // namespace knl
