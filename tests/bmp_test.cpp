#include "gfx/bmp.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "gfx/png.h"

namespace knl {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

void Put(Bytes& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint32_t Get(const Bytes& in, std::size_t at, int bytes) {
  std::uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= static_cast<std::uint32_t>(in.at(at + i)) << (8 * i);
  return value;
}

// Packs pixel values (palette indices or packed colours) row by row in the
// order given, each row padded to whole 32-bit words.
Bytes PackRows(const std::vector<std::vector<std::uint32_t>>& rows, int bits) {
  Bytes out;
  for (const auto& row : rows) {
    Bytes packed;
    if (bits < 8) {
      packed.assign((row.size() * bits + 7) / 8, 0);
      for (std::size_t x = 0; x < row.size(); ++x) {
        const std::size_t bit = x * bits;
        packed[bit / 8] |= static_cast<std::uint8_t>(row[x] << (8 - bits - bit % 8));
      }
    } else {
      for (std::uint32_t value : row) Put(packed, value, bits / 8);
    }
    while (packed.size() % 4) packed.push_back(0);
    out.insert(out.end(), packed.begin(), packed.end());
  }
  return out;
}

// A BMP file written field by field, so a test can set any header value.
struct BmpFile {
  std::uint32_t header_size = 40;
  std::int32_t width = 3;
  std::int32_t height = 2;
  std::uint16_t bits = 24;
  std::uint32_t compression = 0;
  std::uint32_t colours_used = 0;
  std::vector<Rgb> palette;
  // After a 40-byte header when given, else inside the V2 and later headers.
  std::vector<std::uint32_t> masks;
  Bytes pixels;
  std::int64_t pixel_offset = -1;  // -1: right after the palette

  Bytes Build() const {
    Bytes info;
    Put(info, header_size, 4);
    if (header_size == 12) {
      Put(info, static_cast<std::uint32_t>(width), 2);
      Put(info, static_cast<std::uint32_t>(height), 2);
      Put(info, 1, 2);
      Put(info, bits, 2);
    } else {
      Put(info, static_cast<std::uint32_t>(width), 4);
      Put(info, static_cast<std::uint32_t>(height), 4);
      Put(info, 1, 2);
      Put(info, bits, 2);
      Put(info, compression, 4);
      Put(info, static_cast<std::uint32_t>(pixels.size()), 4);
      Put(info, 2835, 4);
      Put(info, 2835, 4);
      Put(info, colours_used, 4);
      Put(info, 0, 4);
      if (header_size != 64) {
        for (std::size_t i = 0; i < 4 && info.size() + 4 <= header_size; ++i)
          Put(info, i < masks.size() ? masks[i] : 0, 4);
      }
      info.resize(header_size, 0);
      if (header_size == 40)
        for (std::uint32_t mask : masks) Put(info, mask, 4);
    }
    for (Rgb colour : palette) Put(info, colour, header_size == 12 ? 3 : 4);

    const std::uint32_t offset = pixel_offset >= 0 ? static_cast<std::uint32_t>(pixel_offset)
                                                   : static_cast<std::uint32_t>(14 + info.size());
    Bytes out = {'B', 'M'};
    Put(out, static_cast<std::uint32_t>(14 + info.size() + pixels.size()), 4);
    Put(out, 0, 4);
    Put(out, offset, 4);
    out.insert(out.end(), info.begin(), info.end());
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
  }
};

constexpr Rgb kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF, kBlack = 0,
              kGrey = 0x808080;
constexpr Rgb kDarkGrey = 0x111111;

// The 3 x 2 picture most fixtures hold, top row first: the odd width makes
// every bit depth pad its rows.
const std::vector<Rgb> kPicture = {kRed, kGreen, kBlue, kWhite, kBlack, kGrey};
const std::vector<Rgb> kPicturePalette = {kBlack, kWhite, kRed, kGreen, kBlue, kGrey};
// kPicture as indices into kPicturePalette, in file order (bottom row first).
const std::vector<std::vector<std::uint32_t>> kPictureIndices = {{1, 0, 5}, {2, 3, 4}};

std::vector<std::vector<std::uint32_t>> PictureRows(std::uint32_t (*pack)(Rgb)) {
  std::vector<std::vector<std::uint32_t>> rows(2);
  for (int x = 0; x < 3; ++x) {
    rows[0].push_back(pack(kPicture[3 + x]));
    rows[1].push_back(pack(kPicture[x]));
  }
  return rows;
}

std::uint32_t AsBgr24(Rgb c) {
  return c;
}
std::uint32_t AsXrgb32(Rgb c) {
  return 0xFF000000u | c;
}  // alpha bits set, to be ignored
std::uint32_t AsXbgr32(Rgb c) {
  return ((c & 0xFF) << 16) | (c & 0xFF00) | (c >> 16);
}
std::uint32_t As555(Rgb c) {
  return ((c >> 19 & 31) << 10) | ((c >> 11 & 31) << 5) | (c >> 3 & 31);
}
std::uint32_t As565(Rgb c) {
  return ((c >> 19 & 31) << 11) | ((c >> 10 & 63) << 5) | (c >> 3 & 31);
}
// Ten bits per channel, each the 8-bit value with its top bits repeated below.
std::uint32_t As101010(Rgb c) {
  auto ten = [](std::uint32_t v) { return (v << 2) | (v >> 6); };
  return 0xC0000000u | ten(c >> 16 & 255) << 20 | ten(c >> 8 & 255) << 10 | ten(c & 255);
}

// Grey 0x80 keeps 16 of 31 levels in a 5-bit channel, 32 of 63 in a 6-bit one.
const std::vector<Rgb> kPicture555 = {kRed, kGreen, kBlue, kWhite, kBlack, 0x848484};
const std::vector<Rgb> kPicture565 = {kRed, kGreen, kBlue, kWhite, kBlack, 0x848284};

std::vector<Rgb> TopFirst(const Surface& s) {
  std::vector<Rgb> out;
  for (int y = 0; y < s.Height(); ++y)
    for (int x = 0; x < s.Width(); ++x) out.push_back(s.PixelAt(x, y));
  return out;
}

std::string HexList(const std::vector<Rgb>& pixels) {
  std::string out;
  char text[12];
  for (Rgb p : pixels) {
    std::snprintf(text, sizeof text, " %06X", p);
    out += text;
  }
  return out;
}

// The build folder keeps every fixture as a seed for the fuzzer.
void KeepAsSeed(const std::string& name, const Bytes& bytes) {
  const fs::path dir = fs::path(KNL_BUILD_DIR) / "bmp_seed_corpus";
  std::error_code ignored;
  fs::create_directories(dir, ignored);
  std::string file;
  for (char c : name) file += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  std::ofstream(dir / (file + ".bmp"), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct ValidCase {
  std::string name;
  BmpFile file;
  int width;
  std::vector<Rgb> expected;  // top row first
};

BmpFile Paletted(int bits, std::vector<std::vector<std::uint32_t>> rows, std::vector<Rgb> palette) {
  BmpFile f;
  f.bits = static_cast<std::uint16_t>(bits);
  f.width = static_cast<std::int32_t>(rows[0].size());
  f.height = static_cast<std::int32_t>(rows.size());
  f.palette = std::move(palette);
  f.colours_used = static_cast<std::uint32_t>(f.palette.size());
  f.pixels = PackRows(rows, bits);
  return f;
}

BmpFile Direct(int bits, std::uint32_t (*pack)(Rgb), std::uint32_t compression = 0,
               std::vector<std::uint32_t> masks = {}, std::uint32_t header_size = 40) {
  BmpFile f;
  f.header_size = header_size;
  f.bits = static_cast<std::uint16_t>(bits);
  f.compression = compression;
  f.masks = std::move(masks);
  f.pixels = PackRows(PictureRows(pack), bits);
  return f;
}

std::vector<ValidCase> ValidCases() {
  std::vector<ValidCase> cases;
  // 1 bit: 9 pixels cross a byte boundary.
  cases.push_back(
      {"1 bit",
       Paletted(1, {{1, 0, 0, 1, 1, 0, 1, 0, 1}, {0, 1, 1, 0, 0, 1, 0, 1, 0}}, {kBlack, kWhite}),
       9,
       {0, kWhite, kWhite, 0, 0, kWhite, 0, kWhite, 0, kWhite, 0, 0, kWhite, kWhite, 0, kWhite, 0, kWhite}});
  cases.push_back({"4 bits", Paletted(4, kPictureIndices, kPicturePalette), 3, kPicture});
  cases.push_back({"8 bits, short palette", Paletted(8, kPictureIndices, kPicturePalette), 3, kPicture});
  {
    BmpFile f = Paletted(8, kPictureIndices, kPicturePalette);
    f.colours_used = 0;  // the count follows from the pixel offset
    cases.push_back({"8 bits, palette sized by the offset", f, 3, kPicture});
  }
  {
    BmpFile f = Paletted(4, kPictureIndices, kPicturePalette);
    f.colours_used = 300;  // more than 4 bits can address: the first 16 count
    f.palette.resize(16, kBlack);
    cases.push_back({"4 bits, oversized colour count", f, 3, kPicture});
  }
  cases.push_back({"16 bits, 5-5-5 by default", Direct(16, As555), 3, kPicture555});
  cases.push_back(
      {"16 bits, 5-6-5 bit fields", Direct(16, As565, 3, {0xF800, 0x07E0, 0x001F}), 3, kPicture565});
  cases.push_back({"24 bits", Direct(24, AsBgr24), 3, kPicture});
  cases.push_back({"32 bits, alpha byte ignored", Direct(32, AsXrgb32), 3, kPicture});
  cases.push_back(
      {"32 bits, bit fields in BGR order", Direct(32, AsXbgr32, 3, {0xFF, 0xFF00, 0xFF0000}), 3, kPicture});
  cases.push_back({"32 bits, alpha bit fields after a 40-byte header",
                   Direct(32, AsXrgb32, 6, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}), 3, kPicture});
  cases.push_back({"32 bits, 10-bit channels", Direct(32, As101010, 3, {0x3FF00000, 0x000FFC00, 0x000003FF}),
                   3, kPicture});
  for (std::uint32_t size : {12u, 52u, 56u, 64u, 108u, 124u})
    cases.push_back({"24 bits, header of " + std::to_string(size) + " bytes",
                     Direct(24, AsBgr24, 0, {}, size), 3, kPicture});
  for (std::uint32_t size : {52u, 56u, 108u, 124u})
    cases.push_back({"5-6-5 masks inside a header of " + std::to_string(size) + " bytes",
                     Direct(16, As565, 3, {0xF800, 0x07E0, 0x001F}, size), 3, kPicture565});
  {
    BmpFile f = Paletted(8, kPictureIndices, kPicturePalette);
    f.header_size = 12;  // OS/2 1.x: three-byte palette entries, no colour count
    cases.push_back({"8 bits, OS/2 1.x palette", f, 3, kPicture});
  }
  {
    BmpFile f = Direct(24, AsBgr24);
    f.height = -2;
    f.pixels = PackRows({PictureRows(AsBgr24)[1], PictureRows(AsBgr24)[0]}, 24);
    cases.push_back({"24 bits, top-down", f, 3, kPicture});
  }
  {
    BmpFile f = Paletted(4, {kPictureIndices[1], kPictureIndices[0]}, kPicturePalette);
    f.height = -2;
    cases.push_back({"4 bits, top-down", f, 3, kPicture});
  }
  {
    BmpFile f = Direct(24, AsBgr24);
    f.pixels.resize(f.pixels.size() - 3);  // the last row's padding may be left out
    cases.push_back({"24 bits, last row unpadded", f, 3, kPicture});
  }
  return cases;
}

TEST(DecodeBitmap, ReadsEveryBitDepthHeaderAndRowOrder) {
  for (const ValidCase& c : ValidCases()) {
    SCOPED_TRACE(c.name);
    const Bytes bytes = c.file.Build();
    KeepAsSeed("valid " + c.name, bytes);
    Surface s;
    std::string error;
    ASSERT_TRUE(DecodeBitmap(bytes.data(), bytes.size(), s, &error)) << error;
    EXPECT_EQ(s.Width(), c.width);
    EXPECT_EQ(s.Height(), static_cast<int>(c.expected.size()) / c.width);
    EXPECT_EQ(HexList(TopFirst(s)), HexList(c.expected));
  }
}

// Run-length data with the palette's colour 0 not black, so that skipped
// pixels are told apart from written ones.
const std::vector<Rgb> kRlePalette = {kDarkGrey, kRed, kGreen, kBlue, kWhite};

struct RleCase {
  std::string name;
  int bits;
  int width;
  int height;
  Bytes stream;
  std::vector<Rgb> expected;  // top row first
};

BmpFile RunLength(const RleCase& c) {
  BmpFile f;
  f.bits = static_cast<std::uint16_t>(c.bits);
  f.compression = c.bits == 8 ? 1 : 2;
  f.width = c.width;
  f.height = c.height;
  f.palette = kRlePalette;
  f.colours_used = static_cast<std::uint32_t>(kRlePalette.size());
  f.pixels = c.stream;
  return f;
}

TEST(DecodeBitmap, ReadsRunLengthEscapes) {
  const std::vector<RleCase> cases = {
      {"RLE8 runs, literal, delta, end of line and bitmap",
       8,
       6,
       3,
       {2, 1, /*literal*/ 0, 3, 2, 3, 4, 0, /*eol*/ 0, 0, /*delta*/ 0, 2, 2, 1, 1, 4, /*eob*/ 0, 1},
       {0, 0, kWhite, 0, 0, 0, /**/ 0, 0, 0, 0, 0, 0, /**/ kRed, kRed, kGreen, kBlue, kWhite, 0}},
      // ImageMagick runs on into the row's padding and may end without an end of bitmap.
      {"RLE8 run into the row padding", 8, 3, 1, {4, 1, 0, 0}, {kRed, kRed, kRed}},
      {"RLE4 alternating run and literal",
       4,
       5,
       2,
       {5, 0x12, 0, 0, /*literal*/ 0, 3, 0x34, 0x40, 0, 1},
       {kBlue, kWhite, kWhite, 0, 0, /**/ kRed, kGreen, kRed, kGreen, kRed}},
      {"RLE4 literal of five pixels padded to a word",
       4,
       5,
       1,
       {0, 5, 0x12, 0x34, 0x10, 0, 0, 1},
       {kRed, kGreen, kBlue, kWhite, kRed}},
  };
  for (const RleCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes bytes = RunLength(c).Build();
    KeepAsSeed("valid " + c.name, bytes);
    Surface s;
    std::string error;
    ASSERT_TRUE(DecodeBitmap(bytes.data(), bytes.size(), s, &error)) << error;
    EXPECT_EQ(HexList(TopFirst(s)), HexList(c.expected));
  }
}

struct BadCase {
  std::string name;
  Bytes bytes;
  std::string error;
};

Bytes Patched(Bytes bytes, std::size_t at, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes.at(at + i) = static_cast<std::uint8_t>(value >> (8 * i));
  return bytes;
}

Bytes Cut(Bytes bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

Bytes BadRunLength(int bits, int width, int height, Bytes stream, std::vector<Rgb> palette = kRlePalette) {
  RleCase c{"", bits, width, height, std::move(stream), {}};
  BmpFile f = RunLength(c);
  f.palette = std::move(palette);
  f.colours_used = static_cast<std::uint32_t>(f.palette.size());
  return f.Build();
}

std::vector<BadCase> BadCases() {
  const Bytes good = Direct(24, AsBgr24).Build();  // 54 bytes of headers and 2 rows of 12
  auto with = [](auto change) {
    BmpFile f = Direct(24, AsBgr24);
    change(f);
    return f.Build();
  };
  BmpFile eight = Paletted(8, {{0, 1, 5}}, kPicturePalette);
  eight.colours_used = 4;
  BmpFile no_palette = Paletted(8, {{0, 1, 2}}, {});
  BmpFile short_palette = Paletted(8, {{0, 1, 2}}, kPicturePalette);
  short_palette.colours_used = 256;
  BmpFile bit_fields = Direct(32, AsXrgb32, 3, {0xFF0000, 0xFF00, 0xFF});
  const Bytes fields = bit_fields.Build();

  return {
      {"empty", {}, "empty file"},
      {"one byte", {'B'}, "not a BMP file"},
      {"PNG",
       {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'},
       "not a BMP file"},
      {"file header cut", Cut(good, 10), "truncated file header"},
      {"header size cut", Cut(good, 16), "truncated info header"},
      {"info header cut", Cut(good, 40), "truncated info header"},
      {"header size 20", Patched(good, 14, 20, 4), "unknown header size 20"},
      {"zero width", Patched(good, 18, 0, 4), "zero or negative width (0)"},
      {"negative width", Patched(good, 18, static_cast<std::uint32_t>(-5), 4), "zero or negative width (-5)"},
      {"zero height", Patched(good, 22, 0, 4), "zero height"},
      {"width 8193", Patched(good, 18, 8193, 4), "width 8193 above the limit of 8192"},
      {"height -9000", Patched(good, 22, static_cast<std::uint32_t>(-9000), 4),
       "height 9000 above the limit of 8192"},
      {"most negative height", Patched(good, 22, 0x80000000u, 4),
       "height 2147483648 above the limit of 8192"},
      {"8192 x 8192 claimed by a tiny file", Patched(Patched(good, 18, 8192, 4), 22, 8192, 4),
       "truncated pixel data"},
      {"2 bits", Patched(good, 28, 2, 2), "unsupported bit count 2"},
      {"0 bits", Patched(good, 28, 0, 2), "unsupported bit count 0"},
      {"compression 9", Patched(good, 30, 9, 4), "unknown compression 9"},
      {"JPEG inside", Patched(good, 30, 4, 4), "unsupported compression 4 (embedded JPEG)"},
      {"PNG inside", Patched(good, 30, 5, 4), "unsupported compression 5 (embedded PNG)"},
      {"RLE8 at 24 bits", Patched(good, 30, 1, 4), "compression RLE8 not allowed for 24 bits per pixel"},
      {"RLE4 at 8 bits", Patched(Paletted(8, kPictureIndices, kPicturePalette).Build(), 30, 2, 4),
       "compression RLE4 not allowed for 8 bits per pixel"},
      {"bit fields at 24 bits", Patched(good, 30, 3, 4),
       "compression BI_BITFIELDS not allowed for 24 bits per pixel"},
      {"OS/2 Huffman", with([](BmpFile& f) { f.header_size = 64, f.compression = 3; }),
       "unsupported OS/2 compression 3"},
      {"pixel offset at the end", Patched(good, 10, static_cast<std::uint32_t>(good.size()), 4),
       "pixel data offset 78 outside the file"},
      {"pixel offset far away", Patched(good, 10, 0xFFFFFFF0u, 4),
       "pixel data offset 4294967280 outside the file"},
      {"pixel offset in the headers", Patched(good, 10, 10, 4), "pixel data offset 10 inside the headers"},
      {"last row cut", Cut(good, good.size() - 4), "truncated pixel data"},
      {"palette index beyond the colour count", eight.Build(),
       "palette index 5 out of range (palette has 4 colours)"},
      {"no palette", no_palette.Build(), "missing palette"},
      {"palette cut", short_palette.Build(), "truncated palette"},
      {"zero mask", Patched(fields, 58, 0, 4), "zero bit-field mask"},
      {"non-contiguous mask", Patched(fields, 54, 0x0F0F, 4), "non-contiguous bit-field mask 0x00000F0F"},
      {"mask beyond 16 bits", Direct(16, As565, 3, {0x1F0000, 0x07E0, 0x001F}).Build(),
       "bit-field mask 0x001F0000 wider than 16 bits"},
      {"masks cut", Cut(fields, 60), "truncated bit-field masks"},
      {"RLE run past the row", BadRunLength(8, 3, 1, {5, 1, 0, 1}), "RLE run past the image"},
      {"RLE literal past the row", BadRunLength(8, 3, 1, {0, 5, 1, 1, 1, 1, 1, 0}), "RLE run past the image"},
      {"RLE run past the last row", BadRunLength(8, 3, 1, {1, 1, 0, 0, 1, 1, 0, 1}),
       "RLE run past the image"},
      {"RLE delta past the image", BadRunLength(4, 3, 2, {0, 2, 0, 3}), "RLE delta past the image"},
      {"RLE data without an end", BadRunLength(8, 3, 2, {1, 1}), "RLE stream runs past the end of the data"},
      {"RLE literal past the data", BadRunLength(8, 3, 2, {0, 3, 1, 1}),
       "RLE stream runs past the end of the data"},
      {"RLE delta past the data", BadRunLength(8, 3, 2, {0, 2}), "RLE stream runs past the end of the data"},
      {"RLE4 index beyond the palette", BadRunLength(4, 3, 1, {2, 0x13, 0, 1}, {kBlack, kWhite}),
       "palette index 3 out of range (palette has 2 colours)"},
  };
}

TEST(DecodeBitmap, RefusesBadFilesAndLeavesTheSurfaceAlone) {
  for (const BadCase& c : BadCases()) {
    SCOPED_TRACE(c.name);
    KeepAsSeed("bad " + c.name, c.bytes);
    Surface s;
    s.Resize(2, 2);
    s.Row(1)[1] = 0xABCDEF;
    std::string error;
    EXPECT_FALSE(DecodeBitmap(c.bytes.data(), c.bytes.size(), s, &error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(s.Width(), 2);
    EXPECT_EQ(s.Height(), 2);
    EXPECT_EQ(s.PixelAt(1, 1), 0xABCDEFu);
  }
}

// The fuzzer's seeds decode; what it found stays fixed, each file with the
// outcome it must keep (an empty reason: it decodes).
TEST(DecodeBitmap, KeepsTheFuzzFindingsFixed) {
  const std::map<std::string, std::string> findings = {
      {"fuzz-alpha-fields-at-1bit.bmp", "compression BI_ALPHABITFIELDS not allowed for 1 bit per pixel"},
      {"fuzz-core-1bit-palette-from-offset.bmp", ""},
      {"fuzz-core-offset-in-headers.bmp", "pixel data offset 24 inside the headers"},
      {"fuzz-core-palette-cut.bmp", "truncated palette"},
      {"fuzz-masks-cut.bmp", "truncated bit-field masks"},
      {"fuzz-mono-rows-cut.bmp", "truncated pixel data"},
      {"fuzz-pal4-index-beyond-palette.bmp", "palette index 10 out of range (palette has 6 colours)"},
      {"fuzz-rle4-index-beyond-palette.bmp", "palette index 3 out of range (palette has 2 colours)"},
      {"fuzz-rle8-data-ends.bmp", "RLE stream runs past the end of the data"},
      {"fuzz-rle8-run-past-row.bmp", "RLE run past the image"},
  };
  const fs::path dir = fs::path(KNL_SOURCE_DIR) / "tests" / "data" / "bmp";
  std::size_t found = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    std::ifstream in(entry.path(), std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Surface s;
    std::string error;
    const bool decoded = DecodeBitmap(bytes.data(), bytes.size(), s, &error);
    const auto finding = findings.find(name);
    if (finding != findings.end()) {
      ++found;
      EXPECT_EQ(decoded, finding->second.empty());
      EXPECT_EQ(error, finding->second);
    } else {
      EXPECT_EQ(name.rfind("seed-", 0), 0u) << "a file in tests/data/bmp that no test names";
      EXPECT_TRUE(decoded) << error;
    }
  }
  EXPECT_EQ(found, findings.size());
}

TEST(EncodeBitmap24, WritesBottomUpRowsPaddedToFourBytes) {
  Surface s;
  s.Resize(5, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) s.Row(y)[x] = MakeRgb(40 * x + 1, 80 * y + 2, 17 * (x + y) + 3);
  const Bytes bytes = EncodeBitmap24(s);

  const std::size_t row_size = 16;  // 15 bytes of pixels and one of padding
  ASSERT_EQ(bytes.size(), 54 + 3 * row_size);
  EXPECT_EQ(Get(bytes, 2, 4), bytes.size());
  EXPECT_EQ(Get(bytes, 10, 4), 54u);
  EXPECT_EQ(Get(bytes, 14, 4), 40u);
  EXPECT_EQ(static_cast<std::int32_t>(Get(bytes, 22, 4)), 3);  // positive: bottom-up
  EXPECT_EQ(Get(bytes, 28, 2), 24u);
  EXPECT_EQ(Get(bytes, 30, 4), 0u);
  EXPECT_EQ(Get(bytes, 54, 3), s.PixelAt(0, 2));  // the first stored row is the bottom one
  for (int r = 0; r < 3; ++r) EXPECT_EQ(bytes[54 + r * row_size + 15], 0) << "padding of row " << r;

  Surface back;
  std::string error;
  ASSERT_TRUE(DecodeBitmap(bytes.data(), bytes.size(), back, &error)) << error;
  EXPECT_EQ(back.Width(), 5);
  EXPECT_EQ(back.Height(), 3);
  EXPECT_EQ(back.Pixels(), s.Pixels());
}

// A folder of its own for each test, removed afterwards.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "knl-bmp-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

void WriteFile(const std::string& file, const Bytes& bytes) {
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(LoadBitmapFile, NamesTheFileAndTheReason) {
  TempDir dir;
  WriteFile(dir.File("empty.bmp"), {});
  WriteFile(dir.File("cut.bmp"), Cut(Direct(24, AsBgr24).Build(), 70));
  fs::create_directory(dir.File("folder.bmp"));
  {
    std::ofstream(dir.File("huge.bmp")).put('B');
    fs::resize_file(dir.File("huge.bmp"), kMaxBitmapFileBytes + 1);  // sparse: nothing is written
  }
  const std::string huge_reason = "file too large (" + std::to_string(kMaxBitmapFileBytes + 1) +
                                  " bytes, at most " + std::to_string(kMaxBitmapFileBytes) + ")";

  const std::vector<std::pair<std::string, std::string>> cases = {
      {dir.File("missing.bmp"), "file not found"},
      {dir.File("empty.bmp"), "empty file"},
      {dir.File("folder.bmp"), "is a directory, not a file"},
      {dir.File("cut.bmp"), "truncated pixel data"},
      {dir.File("huge.bmp"), huge_reason},
      {"/dev/zero", "not a regular file"},
  };
  for (const auto& [file, reason] : cases) {
    SCOPED_TRACE(file);
    Surface s;
    s.Resize(1, 1);
    std::string error;
    EXPECT_FALSE(LoadBitmapFile(s, file, &error));
    EXPECT_EQ(error, file + ": " + reason);
    EXPECT_EQ(s.Width(), 1);
  }
}

// A file is read as its bytes decode in memory: uncompressed images a row at
// a time, the rest whole; the same pixels, the same refusals, and a refused
// file leaves the surface alone.
TEST(LoadBitmapFile, ReadsAndRefusesEveryCaseAsDecodeBitmapDoes) {
  TempDir dir;
  std::vector<std::pair<std::string, Bytes>> files;
  for (const ValidCase& c : ValidCases()) files.emplace_back(c.name, c.file.Build());
  for (const BadCase& c : BadCases()) files.emplace_back(c.name, c.bytes);
  int n = 0;
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    const std::string file = dir.File("case" + std::to_string(n++) + ".bmp");
    WriteFile(file, bytes);
    Surface decoded, loaded;
    decoded.Resize(2, 2);
    loaded.Resize(2, 2);
    loaded.Row(1)[1] = decoded.Row(1)[1] = 0xABCDEF;
    std::string decode_error, load_error;
    const bool decodes = DecodeBitmap(bytes.data(), bytes.size(), decoded, &decode_error);
    EXPECT_EQ(LoadBitmapFile(loaded, file, &load_error), decodes);
    EXPECT_EQ(load_error, decodes ? "" : file + ": " + decode_error);
    EXPECT_EQ(loaded.Width(), decoded.Width());
    EXPECT_EQ(loaded.Height(), decoded.Height());
    EXPECT_EQ(HexList(TopFirst(loaded)), HexList(TopFirst(decoded)));
  }
}

TEST(LoadBitmapFile, ReportsAFileItMayNotRead) {
  if (::geteuid() == 0) GTEST_SKIP() << "running as root, which may read any file";
  TempDir dir;
  const std::string file = dir.File("locked.bmp");
  WriteFile(file, Direct(24, AsBgr24).Build());
  ::chmod(file.c_str(), 0);
  Surface s;
  std::string error;
  EXPECT_FALSE(LoadBitmapFile(s, file, &error));
  EXPECT_EQ(error, file + ": cannot be read (permission denied)");
}

TEST(LoadBitmapFile, LoadsWhatSaveBitmapFileWrote) {
  TempDir dir;
  Surface s;
  s.Resize(7, 4);
  s.Row(3)[6] = kWhite;
  s.Row(0)[0] = 0x123456;
  std::string error;
  ASSERT_TRUE(SaveBitmapFile(s, dir.File("sheet.bmp"), &error)) << error;
  Surface back;
  back.ForeColor = 0x010203;
  ASSERT_TRUE(LoadBitmapFile(back, dir.File("sheet.bmp"), &error)) << error;
  EXPECT_EQ(back.Pixels(), s.Pixels());
  EXPECT_EQ(back.ForeColor, 0x010203u);  // the drawing state is the surface's own
  EXPECT_FALSE(SaveBitmapFile(s, dir.File("no/such/folder.bmp"), &error));
  EXPECT_EQ(error, dir.File("no/such/folder.bmp") + ": cannot be written (no such file or directory)");
}

// Files written by ImageMagick from PNG pictures with known pixels.
struct ToolPicture {
  std::string name;
  int width;
  int height;
  std::vector<Rgb> pixels;
};

ToolPicture ManyColours() {
  ToolPicture p{"many", 7, 5, {}};
  for (int i = 0; i < 35; ++i) p.pixels.push_back(i < 20 ? MakeRgb(37 * i, 255 - 13 * i, (91 * i) % 256) : 0);
  p.pixels[20] = kWhite;
  p.pixels[34] = kGrey;
  return p;
}

ToolPicture FewColours() {
  ToolPicture p{"few", 7, 5, {}};
  const Rgb colours[5] = {kBlack, kWhite, kRed, kBlue, 0x808000};
  for (int i = 0; i < 35; ++i) p.pixels.push_back(colours[(i * 3 + i / 7) % 5]);
  return p;
}

ToolPicture BlackAndWhite() {
  ToolPicture p{"bw", 9, 3, {}};
  for (int i = 0; i < 27; ++i) p.pixels.push_back((i * 5 + i / 9) % 3 == 0 ? kWhite : kBlack);
  return p;
}

struct ToolVariant {
  const ToolPicture* picture;
  std::string options;  // before the output name
  std::string prefix;   // output format: bmp2:, bmp3:, bmp:
  std::uint32_t header_size;
  int bits;
  std::uint32_t compression;
  int tolerance;  // per channel, for variants with fewer bits per channel
};

int ChannelDistance(Rgb a, Rgb b) {
  int worst = 0;
  for (int shift = 0; shift < 24; shift += 8)
    worst = std::max(worst,
                     std::abs(static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255)));
  return worst;
}

TEST(DecodeBitmap, ReadsWhatImageMagickWrites) {
  if (std::system("convert -version >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "ImageMagick's convert is not installed (scripts/setup.sh installs imagemagick)";
  TempDir dir;
  const ToolPicture many = ManyColours(), few = FewColours(), bw = BlackAndWhite();
  for (const ToolPicture* p : {&many, &few, &bw}) {
    Surface s;
    s.Resize(p->width, p->height);
    for (int i = 0; i < p->width * p->height; ++i) s.Row(i / p->width)[i % p->width] = p->pixels[i];
    std::string error;
    ASSERT_TRUE(SavePngFile(s, dir.File(p->name + ".png"), &error)) << error;
  }
  const std::vector<ToolVariant> variants = {
      {&many, "-type palette -compress None", "bmp3:", 40, 8, 0, 0},
      {&many, "-type palette -compress RLE", "bmp3:", 40, 8, 1, 0},
      {&many, "-type palette -compress RLE", "bmp:", 124, 8, 1, 0},
      {&many, "-type palette -define bmp:format=bmp3 -compress RLE", "bmp:", 40, 8, 1, 0},
      {&many, "-type truecolor", "bmp3:", 40, 24, 0, 0},
      {&many, "-type truecolor", "bmp2:", 12, 24, 0, 0},
      {&many, "-type truecolor", "bmp:", 124, 24, 0, 0},
      {&many, "-alpha on", "bmp:", 124, 32, 3, 0},
      {&many, "-alpha on -define bmp3:alpha=true", "bmp3:", 40, 32, 0, 0},
      {&many, "-type truecolor -define bmp:subtype=RGB565", "bmp:", 124, 16, 3, 8},
      {&many, "-type truecolor -define bmp:subtype=RGB555", "bmp:", 124, 16, 3, 8},
      {&many, "-alpha on -define bmp:subtype=ARGB1555", "bmp:", 124, 16, 3, 8},
      {&many, "-alpha on -define bmp:subtype=ARGB4444", "bmp:", 124, 16, 3, 17},
      {&few, "-type palette", "bmp3:", 40, 4, 0, 0},
      {&few, "-type palette", "bmp2:", 12, 4, 0, 0},
      {&few, "-type palette -define bmp:format=bmp2", "bmp:", 12, 4, 0, 0},
      {&few, "-type palette", "bmp:", 124, 4, 0, 0},
      {&bw, "-type bilevel", "bmp3:", 40, 1, 0, 0},
      {&bw, "-type bilevel", "bmp2:", 12, 1, 0, 0},
  };
  for (std::size_t i = 0; i < variants.size(); ++i) {
    const ToolVariant& v = variants[i];
    const std::string out = dir.File("variant" + std::to_string(i) + ".bmp");
    const std::string command =
        "convert '" + dir.File(v.picture->name + ".png") + "' " + v.options + " '" + v.prefix + out + "'";
    SCOPED_TRACE(command);
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(out, std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 30u);
    KeepAsSeed("imagemagick " + v.options + " " + v.prefix, bytes);

    // The variant is the one meant: header, depth and compression.
    EXPECT_EQ(Get(bytes, 14, 4), v.header_size);
    EXPECT_EQ(static_cast<int>(Get(bytes, v.header_size == 12 ? 24 : 28, 2)), v.bits);
    if (v.header_size != 12) {
      EXPECT_EQ(Get(bytes, 30, 4), v.compression);
    }

    Surface s;
    std::string error;
    ASSERT_TRUE(LoadBitmapFile(s, out, &error)) << error;
    ASSERT_EQ(s.Width(), v.picture->width);
    ASSERT_EQ(s.Height(), v.picture->height);
    const std::vector<Rgb> got = TopFirst(s);
    for (std::size_t p = 0; p < got.size(); ++p)
      EXPECT_LE(ChannelDistance(got[p], v.picture->pixels[p]), v.tolerance)
          << "pixel " << p << ": " << HexList({got[p]}) << " for" << HexList({v.picture->pixels[p]});
  }
}

}  // namespace
}  // namespace knl
