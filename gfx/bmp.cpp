#include "gfx/bmp.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "gfx/file_io.h"

namespace knl {
namespace {

// Compression values of the info header.
constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiRle8 = 1;
constexpr std::uint32_t kBiRle4 = 2;
constexpr std::uint32_t kBiBitFields = 3;
constexpr std::uint32_t kBiJpeg = 4;
constexpr std::uint32_t kBiPng = 5;
constexpr std::uint32_t kBiAlphaBitFields = 6;

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kOs2HeaderSize = 64;

std::uint32_t Read16(const std::uint8_t* p) {
  return p[0] | (p[1] << 8);
}
std::uint32_t Read32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

bool Fail(std::string* error, std::string reason) {
  if (error) *error = std::move(reason);
  return false;
}

std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

bool KnownHeaderSize(std::uint32_t size) {
  return size == 12 || size == 40 || size == 52 || size == 56 || size == 64 || size == 108 || size == 124;
}

const char* CompressionName(std::uint32_t compression) {
  switch (compression) {
    case kBiRle8:
      return "RLE8";
    case kBiRle4:
      return "RLE4";
    case kBiBitFields:
      return "BI_BITFIELDS";
    case kBiAlphaBitFields:
      return "BI_ALPHABITFIELDS";
    default:
      return "BI_RGB";
  }
}

// One colour channel of a bit-field pixel: where its bits lie and how many.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  std::uint32_t max = 0;
  int bits = 0;
};

// What the headers say about the image, checked against the file's length.
struct BitmapInfo {
  std::uint32_t header_size = 0;
  int width = 0;
  int height = 0;
  bool top_down = false;
  int bit_count = 0;
  std::uint32_t compression = kBiRgb;
  std::uint32_t colours_used = 0;
  std::uint32_t pixel_offset = 0;
  Channel channels[3];  // red, green, blue, for 16 and 32 bits per pixel
  std::size_t palette_at = 0;
  int palette_entry_size = 4;
};

bool ReadHeaders(const std::uint8_t* data, std::size_t size, BitmapInfo& info, std::string* error) {
  if (size == 0) return Fail(error, "empty file");
  if (size < 2 || data[0] != 'B' || data[1] != 'M') return Fail(error, "not a BMP file");
  if (size < kFileHeaderSize) return Fail(error, "truncated file header");
  info.pixel_offset = Read32(data + 10);
  if (size < kFileHeaderSize + 4) return Fail(error, "truncated info header");
  info.header_size = Read32(data + kFileHeaderSize);
  if (!KnownHeaderSize(info.header_size))
    return Fail(error, "unknown header size " + std::to_string(info.header_size));
  if (size < kFileHeaderSize + info.header_size) return Fail(error, "truncated info header");

  const std::uint8_t* h = data + kFileHeaderSize;
  std::int64_t width = 0;
  std::int64_t height = 0;
  if (info.header_size == kCoreHeaderSize) {
    width = Read16(h + 4);
    height = Read16(h + 6);
    info.bit_count = static_cast<int>(Read16(h + 10));
    info.palette_entry_size = 3;
  } else {
    width = static_cast<std::int32_t>(Read32(h + 4));
    height = static_cast<std::int32_t>(Read32(h + 8));
    info.bit_count = static_cast<int>(Read16(h + 14));
    info.compression = Read32(h + 16);
    info.colours_used = Read32(h + 32);
  }
  info.top_down = height < 0;
  if (height < 0) height = -height;
  if (width <= 0) return Fail(error, "zero or negative width (" + std::to_string(width) + ")");
  if (height == 0) return Fail(error, "zero height");
  if (width > kMaxBitmapSide)
    return Fail(error, "width " + std::to_string(width) + " above the limit of 8192");
  if (height > kMaxBitmapSide)
    return Fail(error, "height " + std::to_string(height) + " above the limit of 8192");
  info.width = static_cast<int>(width);
  info.height = static_cast<int>(height);

  const int bits = info.bit_count;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    return Fail(error, "unsupported bit count " + std::to_string(bits));
  return true;
}

bool CheckCompression(const BitmapInfo& info, std::string* error) {
  const std::uint32_t c = info.compression;
  const int bits = info.bit_count;
  // OS/2 2.x reuses 3 and 4 for its own Huffman and 24-bit run-length schemes.
  if (info.header_size == kOs2HeaderSize && (c == 3 || c == 4))
    return Fail(error, "unsupported OS/2 compression " + std::to_string(c));
  if (c == kBiJpeg) return Fail(error, "unsupported compression 4 (embedded JPEG)");
  if (c == kBiPng) return Fail(error, "unsupported compression 5 (embedded PNG)");
  if (c != kBiRgb && c != kBiRle8 && c != kBiRle4 && c != kBiBitFields && c != kBiAlphaBitFields)
    return Fail(error, "unknown compression " + std::to_string(c));
  const bool allowed = c == kBiRgb || (c == kBiRle8 && bits == 8) || (c == kBiRle4 && bits == 4) ||
                       ((c == kBiBitFields || c == kBiAlphaBitFields) && (bits == 16 || bits == 32));
  if (!allowed)
    return Fail(error, std::string("compression ") + CompressionName(c) + " not allowed for " +
                           std::to_string(bits) + (bits == 1 ? " bit per pixel" : " bits per pixel"));
  return true;
}

bool MakeChannel(std::uint32_t mask, int bit_count, Channel& channel, std::string* error) {
  if (mask == 0) return Fail(error, "zero bit-field mask");
  if (bit_count < 32 && (mask >> bit_count) != 0)
    return Fail(error, "bit-field mask " + Hex(mask) + " wider than " + std::to_string(bit_count) + " bits");
  channel.mask = mask;
  channel.shift = 0;
  while (((mask >> channel.shift) & 1u) == 0) ++channel.shift;
  channel.max = mask >> channel.shift;
  if ((channel.max & (channel.max + 1)) != 0)
    return Fail(error, "non-contiguous bit-field mask " + Hex(mask));
  channel.bits = 0;
  while (channel.bits < 32 && ((channel.max >> channel.bits) & 1u)) ++channel.bits;
  return true;
}

// Bit-field masks come inside the V2 and later headers, or right after a
// 40-byte header. Without bit fields the defaults are 5-5-5 and 8-8-8.
bool ReadMasks(const std::uint8_t* data, std::size_t size, BitmapInfo& info, std::string* error) {
  info.palette_at = kFileHeaderSize + info.header_size;
  if (info.bit_count != 16 && info.bit_count != 32) return true;
  std::uint32_t masks[3] = {0xFF0000, 0x00FF00, 0x0000FF};
  if (info.bit_count == 16) masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
  if (info.compression == kBiBitFields || info.compression == kBiAlphaBitFields) {
    const std::size_t masks_at = kFileHeaderSize + kInfoHeaderSize;
    if (info.header_size == kInfoHeaderSize) {
      const std::size_t mask_bytes = info.compression == kBiAlphaBitFields ? 16 : 12;
      if (size < masks_at + mask_bytes) return Fail(error, "truncated bit-field masks");
      info.palette_at += mask_bytes;
    }
    for (int i = 0; i < 3; ++i) masks[i] = Read32(data + masks_at + 4 * i);
  }
  for (int i = 0; i < 3; ++i)
    if (!MakeChannel(masks[i], info.bit_count, info.channels[i], error)) return false;
  return true;
}

// A channel's value scaled to 0..255, so that a full mask gives 255.
std::uint32_t Scale(const Channel& channel, std::uint32_t pixel) {
  const std::uint32_t value = (pixel & channel.mask) >> channel.shift;
  if (channel.bits >= 8) return value >> (channel.bits - 8);
  return (value * 255 + channel.max / 2) / channel.max;
}

// The colour table of a 1, 4 or 8-bit image. Without a count in the header
// it holds as many entries as fit before the pixels, at most 2^bits.
bool ReadPalette(const std::uint8_t* data, std::size_t size, const BitmapInfo& info,
                 std::vector<Rgb>& palette, std::string* error) {
  if (info.bit_count > 8) return true;
  const std::size_t full = std::size_t{1} << info.bit_count;
  const std::size_t entry = static_cast<std::size_t>(info.palette_entry_size);
  std::size_t count = full;
  if (info.colours_used != 0) {
    count = std::min<std::size_t>(info.colours_used, full);
  } else if (info.pixel_offset >= info.palette_at) {
    count = std::min(full, (info.pixel_offset - info.palette_at) / entry);
  }
  if (count == 0) return Fail(error, "missing palette");
  if (info.palette_at + count * entry > size) return Fail(error, "truncated palette");
  palette.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* p = data + info.palette_at + i * entry;
    palette[i] = MakeRgb(p[2], p[1], p[0]);
  }
  return true;
}

// Decoded pixels, top row first, with the surface's row mapping.
class PixelGrid {
 public:
  PixelGrid(const BitmapInfo& info)
      : width_(info.width),
        height_(info.height),
        top_down_(info.top_down),
        pixels_(static_cast<std::size_t>(info.width) * info.height, 0) {}
  // Row r as stored in the file.
  Rgb* FileRow(int r) {
    return pixels_.data() + static_cast<std::size_t>(top_down_ ? r : height_ - 1 - r) * width_;
  }
  // The pixels, rows top down; the grid is empty afterwards.
  std::vector<Rgb> Take() { return std::move(pixels_); }

 private:
  int width_;
  int height_;
  bool top_down_;
  std::vector<Rgb> pixels_;
};

std::string IndexOutOfRange(unsigned index, std::size_t colours) {
  return "palette index " + std::to_string(index) + " out of range (palette has " + std::to_string(colours) +
         " colours)";
}

// Row r of an image of 1, 4 or 8 bits per pixel, as stored in the file.
bool DecodeIndexedRow(const std::uint8_t* src, int r, const BitmapInfo& info, const std::vector<Rgb>& palette,
                      PixelGrid& grid, std::string* error) {
  const int bits = info.bit_count;
  const unsigned per_byte = 8u / static_cast<unsigned>(bits);
  const unsigned index_mask = (1u << bits) - 1;
  Rgb* out = grid.FileRow(r);
  for (int x = 0; x < info.width; ++x) {
    const unsigned slot = static_cast<unsigned>(x) % per_byte;
    const unsigned index = (src[x / per_byte] >> (8 - bits * (slot + 1))) & index_mask;
    if (index >= palette.size()) return Fail(error, IndexOutOfRange(index, palette.size()));
    out[x] = palette[index];
  }
  return true;
}

// Row r of an image of 16, 24 or 32 bits per pixel, as stored in the file.
void DecodeDirectRow(const std::uint8_t* src, int r, const BitmapInfo& info, PixelGrid& grid) {
  const Channel& red = info.channels[0];
  const Channel& green = info.channels[1];
  const Channel& blue = info.channels[2];
  Rgb* out = grid.FileRow(r);
  for (int x = 0; x < info.width; ++x) {
    if (info.bit_count == 24) {
      const std::uint8_t* p = src + 3 * static_cast<std::size_t>(x);
      out[x] = MakeRgb(p[2], p[1], p[0]);
      continue;
    }
    const std::uint32_t pixel = info.bit_count == 16 ? Read16(src + 2 * x) : Read32(src + 4 * x);
    out[x] = MakeRgb(static_cast<int>(Scale(red, pixel)), static_cast<int>(Scale(green, pixel)),
                     static_cast<int>(Scale(blue, pixel)));
  }
}

bool DecodeRow(const std::uint8_t* src, int r, const BitmapInfo& info, const std::vector<Rgb>& palette,
               PixelGrid& grid, std::string* error) {
  if (info.bit_count <= 8) return DecodeIndexedRow(src, r, info, palette, grid, error);
  DecodeDirectRow(src, r, info, grid);
  return true;
}

// Stored rows are padded to whole 32-bit words.
std::size_t RowSize(const BitmapInfo& info) {
  return (static_cast<std::size_t>(info.width) * info.bit_count + 31) / 32 * 4;
}

bool CheckPixelData(std::size_t size, const BitmapInfo& info, std::string* error) {
  if (info.pixel_offset >= size)
    return Fail(error, "pixel data offset " + std::to_string(info.pixel_offset) + " outside the file");
  if (info.pixel_offset < kFileHeaderSize + info.header_size)
    return Fail(error, "pixel data offset " + std::to_string(info.pixel_offset) + " inside the headers");
  if (info.compression == kBiRle8 || info.compression == kBiRle4) return true;
  // The last row may go without its padding.
  const std::uint64_t last_row = (static_cast<std::uint64_t>(info.width) * info.bit_count + 7) / 8;
  const std::uint64_t needed = static_cast<std::uint64_t>(RowSize(info)) * (info.height - 1) + last_row;
  if (info.pixel_offset + needed > size) return Fail(error, "truncated pixel data");
  return true;
}

bool DecodeUncompressed(const std::uint8_t* data, const BitmapInfo& info, const std::vector<Rgb>& palette,
                        PixelGrid& grid, std::string* error) {
  const std::size_t row_size = RowSize(info);
  const std::uint8_t* rows = data + info.pixel_offset;
  for (int r = 0; r < info.height; ++r) {
    if (!DecodeRow(rows + static_cast<std::size_t>(r) * row_size, r, info, palette, grid, error))
      return false;
  }
  return true;
}

// Run-length data: pairs of (count, index) runs, or an escape (0, code):
// 0 ends the line, 1 ends the bitmap, 2 moves by (dx, dy), 3 and more start
// that many literal pixels padded to an even byte count. Skipped pixels stay black.
bool DecodeRunLength(const std::uint8_t* data, std::size_t size, const BitmapInfo& info,
                     const std::vector<Rgb>& palette, PixelGrid& grid, std::string* error) {
  const bool four_bit = info.compression == kBiRle4;
  const std::uint8_t* p = data + info.pixel_offset;
  const std::uint8_t* const end = data + size;
  // Encoders may run into the row's padding, as the uncompressed row would
  // hold it; those pixels are dropped, anything further is an error.
  const int stored_width = static_cast<int>(RowSize(info) * 8 / static_cast<std::size_t>(info.bit_count));
  int x = 0;
  int y = 0;
  auto put = [&](unsigned index) {
    if (index >= palette.size()) return Fail(error, IndexOutOfRange(index, palette.size()));
    if (x < info.width) grid.FileRow(y)[x] = palette[index];
    ++x;
    return true;
  };
  auto fits = [&](int count) { return y < info.height && count <= stored_width - x; };
  for (;;) {
    if (end - p < 2) {
      if (y >= info.height) return true;  // the last line ended without an end-of-bitmap escape
      return Fail(error, "RLE stream runs past the end of the data");
    }
    const int count = p[0];
    const int code = p[1];
    p += 2;
    if (count > 0) {
      if (!fits(count)) return Fail(error, "RLE run past the image");
      for (int i = 0; i < count; ++i) {
        const unsigned index = four_bit ? (i % 2 == 0 ? code >> 4 : code & 15) : code;
        if (!put(index)) return false;
      }
    } else if (code == 0) {
      x = 0;
      y = std::min(y + 1, info.height);
    } else if (code == 1) {
      return true;
    } else if (code == 2) {
      if (end - p < 2) return Fail(error, "RLE stream runs past the end of the data");
      x += p[0];
      y += p[1];
      p += 2;
      if (x > stored_width || y > info.height) return Fail(error, "RLE delta past the image");
    } else {
      const std::ptrdiff_t bytes = four_bit ? (code + 1) / 2 : code;
      if (end - p < bytes) return Fail(error, "RLE stream runs past the end of the data");
      if (!fits(code)) return Fail(error, "RLE run past the image");
      for (int i = 0; i < code; ++i) {
        const unsigned index = four_bit ? (i % 2 == 0 ? p[i / 2] >> 4 : p[i / 2] & 15) : p[i];
        if (!put(index)) return false;
      }
      p += std::min<std::ptrdiff_t>(end - p, (bytes + 1) & ~std::ptrdiff_t{1});
    }
  }
}

void PutLittleEndian(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// "permission denied" rather than the C library's capitalised text.
}  // namespace

bool DecodeBitmap(const std::uint8_t* data, std::size_t size, Surface& surface, std::string* error) {
  BitmapInfo info;
  std::vector<Rgb> palette;
  if (!ReadHeaders(data, size, info, error) || !CheckCompression(info, error) ||
      !ReadMasks(data, size, info, error) || !ReadPalette(data, size, info, palette, error) ||
      !CheckPixelData(size, info, error))
    return false;

  PixelGrid grid(info);
  const bool run_length = info.compression == kBiRle8 || info.compression == kBiRle4;
  const bool decoded = run_length ? DecodeRunLength(data, size, info, palette, grid, error)
                                  : DecodeUncompressed(data, info, palette, grid, error);
  if (!decoded) return false;

  // The decoded pixels become the surface's, not a copy of them.
  return surface.Adopt(info.width, info.height, grid.Take()) || Fail(error, "image size does not add up");
}

namespace {

enum class Streamed { Done, Failed, NotThisWay };

// An uncompressed image read a row at a time straight into its pixels, so its
// file's bytes are never all in memory at once (a sheet's 2 MB). Anything the
// headers at the file's start do not settle is left to the whole-file read,
// which also words every refusal.
Streamed StreamUncompressed(std::FILE* in, std::uintmax_t length, Surface& surface, std::string* reason) {
  constexpr std::size_t kHeadBytes = 4096;  // the largest header, masks and palette fit
  std::uint8_t head[kHeadBytes];
  const std::size_t head_size = static_cast<std::size_t>(std::min<std::uintmax_t>(length, kHeadBytes));
  if (std::fread(head, 1, head_size, in) != head_size) return Streamed::NotThisWay;
  BitmapInfo info;
  std::vector<Rgb> palette;
  std::string unused;
  if (!ReadHeaders(head, head_size, info, &unused) || !CheckCompression(info, &unused) ||
      info.compression == kBiRle8 || info.compression == kBiRle4 ||
      !ReadMasks(head, head_size, info, &unused) || !ReadPalette(head, head_size, info, palette, &unused) ||
      !CheckPixelData(static_cast<std::size_t>(length), info, &unused))
    return Streamed::NotThisWay;

  PixelGrid grid(info);
  const std::size_t row_size = RowSize(info);
  // The last row may go without its padding.
  const std::size_t last_row = (static_cast<std::size_t>(info.width) * info.bit_count + 7) / 8;
  std::vector<std::uint8_t> row(row_size);
  if (std::fseek(in, static_cast<long>(info.pixel_offset), SEEK_SET) != 0) return Streamed::NotThisWay;
  for (int r = 0; r < info.height; ++r) {
    const std::size_t want = r == info.height - 1 ? last_row : row_size;
    errno = 0;
    if (std::fread(row.data(), 1, want, in) != want) {
      const int read_errno = errno;
      *reason = std::ferror(in) ? "cannot be read (" + SystemReason(read_errno ? read_errno : EIO) + ")"
                                : "changed while being read";
      return Streamed::Failed;
    }
    if (!DecodeRow(row.data(), r, info, palette, grid, reason)) return Streamed::Failed;
  }
  if (!surface.Adopt(info.width, info.height, grid.Take())) {
    *reason = "image size does not add up";
    return Streamed::Failed;
  }
  return Streamed::Done;
}

}  // namespace

bool LoadBitmapFile(Surface& surface, const std::string& file, std::string* error) {
  namespace fs = std::filesystem;
  auto fail = [&](const std::string& reason) { return Fail(error, file + ": " + reason); };
  std::error_code code;
  const fs::file_status status = fs::status(file, code);
  if (status.type() == fs::file_type::not_found) return fail("file not found");
  if (code) return fail("cannot be read (" + SystemReason(code.value()) + ")");
  if (status.type() == fs::file_type::directory) return fail("is a directory, not a file");
  if (status.type() != fs::file_type::regular) return fail("not a regular file");
  const std::uintmax_t length = fs::file_size(file, code);
  if (code) return fail("cannot be read (" + SystemReason(code.value()) + ")");
  if (length > kMaxBitmapFileBytes)
    return fail("file too large (" + std::to_string(length) + " bytes, at most " +
                std::to_string(kMaxBitmapFileBytes) + ")");

  // Rows come a few at a time through a larger buffer than stdio's own; it
  // outlives the file's every use below.
  std::vector<char> buffer(64 * 1024);
  errno = 0;
  std::FILE* in = std::fopen(file.c_str(), "rb");
  if (!in) return fail("cannot be read (" + SystemReason(errno) + ")");
  std::setvbuf(in, buffer.data(), _IOFBF, buffer.size());
  std::string streamed_reason;
  const Streamed streamed = StreamUncompressed(in, length, surface, &streamed_reason);
  if (streamed != Streamed::NotThisWay) {
    std::fclose(in);
    return streamed == Streamed::Done || fail(streamed_reason);
  }
  std::rewind(in);
  // Read one byte more than the size said, to notice a file that grew. The
  // buffer is not cleared first (fread fills it) and goes once decoded.
  const std::size_t capacity = static_cast<std::size_t>(length) + 1;
  std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[capacity]);
  const std::size_t got = std::fread(bytes.get(), 1, capacity, in);
  const bool read_error = std::ferror(in) != 0;
  const int read_errno = errno;
  std::fclose(in);
  if (read_error) return fail("cannot be read (" + SystemReason(read_errno ? read_errno : EIO) + ")");
  if (got > length) return fail("changed while being read");

  std::string reason;
  const bool decoded = DecodeBitmap(bytes.get(), got, surface, &reason);
  bytes.reset();
  if (!decoded) return fail(reason);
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
  return WriteWholeFile(file, EncodeBitmap24(surface), error);
}

}  // namespace knl
