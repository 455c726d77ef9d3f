#include "gfx/png.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace knl {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t BigEndian32(const Bytes& in, std::size_t at) {
  return static_cast<std::uint32_t>(in.at(at)) << 24 | in.at(at + 1) << 16 | in.at(at + 2) << 8 |
         in.at(at + 3);
}

struct Chunk {
  std::string type;
  Bytes data;
};

// Splits a PNG into its chunks, checking each CRC on the way.
std::vector<Chunk> Chunks(const Bytes& png) {
  std::vector<Chunk> chunks;
  std::size_t at = 8;
  while (at + 12 <= png.size()) {
    const std::uint32_t length = BigEndian32(png, at);
    Chunk chunk{std::string(png.begin() + at + 4, png.begin() + at + 8),
                Bytes(png.begin() + at + 8, png.begin() + at + 8 + length)};
    const uLong crc = crc32(0L, png.data() + at + 4, 4 + length);
    EXPECT_EQ(BigEndian32(png, at + 8 + length), crc) << "CRC of " << chunk.type;
    chunks.push_back(std::move(chunk));
    at += 12 + length;
  }
  EXPECT_EQ(at, png.size());
  return chunks;
}

Surface Picture() {
  Surface s;
  s.Resize(5, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) s.Row(y)[x] = MakeRgb(50 * x, 100 * y, 255 - 20 * (x + y));
  s.Row(2)[4] = 0xFFFFFF;
  return s;
}

TEST(EncodePng, WritesRgbScanlinesWithoutFilter) {
  const Surface s = Picture();
  const Bytes png = EncodePng(s);
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(Bytes(png.begin(), png.begin() + 8), (Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));

  const std::vector<Chunk> chunks = Chunks(png);
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ(chunks[0].type, "IHDR");
  EXPECT_EQ(chunks[1].type, "IDAT");
  EXPECT_EQ(chunks[2].type, "IEND");
  EXPECT_EQ(chunks[0].data, (Bytes{0, 0, 0, 5, 0, 0, 0, 3, 8, 2, 0, 0, 0}));

  Bytes raw(3 * (1 + 5 * 3));
  uLongf raw_size = raw.size();
  ASSERT_EQ(uncompress(raw.data(), &raw_size, chunks[1].data.data(), chunks[1].data.size()), Z_OK);
  ASSERT_EQ(raw_size, raw.size());
  for (int y = 0; y < 3; ++y) {
    const std::size_t line = static_cast<std::size_t>(y) * 16;
    EXPECT_EQ(raw[line], 0) << "filter of line " << y;
    for (int x = 0; x < 5; ++x) {
      const Rgb p = s.PixelAt(x, y);
      const std::size_t at = line + 1 + 3 * x;
      EXPECT_EQ(MakeRgb(raw[at], raw[at + 1], raw[at + 2]), p) << x << "," << y;
    }
  }
}

TEST(SavePngFile, WritesTheFileOrNamesWhyNot) {
  const std::filesystem::path dir = std::filesystem::path(KNL_BUILD_DIR) / "png_test_files";
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "picture.png").string();
  std::string error;
  ASSERT_TRUE(SavePngFile(Picture(), file, &error)) << error;
  std::ifstream in(file, std::ios::binary);
  EXPECT_EQ(Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
            EncodePng(Picture()));

  const std::string bad = (dir / "missing" / "picture.png").string();
  EXPECT_FALSE(SavePngFile(Picture(), bad, &error));
  EXPECT_EQ(error, bad + ": cannot be written (no such file or directory)");
}

// An independent reader agrees on every pixel.
TEST(EncodePng, IsReadByImageMagick) {
  if (std::system("convert -version >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "ImageMagick's convert is not installed (scripts/setup.sh installs imagemagick)";
  const std::filesystem::path dir = std::filesystem::path(KNL_BUILD_DIR) / "png_test_files";
  std::filesystem::create_directories(dir);
  const std::string png = (dir / "read_back.png").string();
  const std::string rgb = (dir / "read_back.rgb").string();
  std::string error;
  ASSERT_TRUE(SavePngFile(Picture(), png, &error)) << error;
  ASSERT_EQ(std::system(("convert '" + png + "' -depth 8 'rgb:" + rgb + "'").c_str()), 0);
  std::ifstream in(rgb, std::ios::binary);
  const Bytes raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const Surface s = Picture();
  ASSERT_EQ(raw.size(), 5u * 3 * 3);
  for (int i = 0; i < 15; ++i)
    EXPECT_EQ(MakeRgb(raw[3 * i], raw[3 * i + 1], raw[3 * i + 2]), s.PixelAt(i % 5, i / 5)) << "pixel " << i;
}

}  // namespace
}  // namespace knl
