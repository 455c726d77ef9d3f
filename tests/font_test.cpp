#include "gfx/font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/surface.h"

namespace knl {
namespace {

const Font& Fixed() {
  return Font::ByName(kMincho);
}
const Font& Proportional() {
  return Font::ByName(kPGothic);
}

std::u32string Decode(std::string_view text) {
  std::u32string out;
  char32_t c;
  while (NextCodePoint(text, c)) out += c;
  return out;
}

int Width(const Font& font, std::string_view text) {
  int width = 0;
  for (char32_t c : Decode(text)) width += font.Lookup(c).advance;
  return width;
}

bool HasPixels(const Glyph& g) {
  for (int r = 0; r < kFontHeight; ++r) {
    if (g.rows[r]) return true;
  }
  return false;
}

// The lowest row with a lit pixel.
int Bottom(const Glyph& g) {
  int bottom = -1;
  for (int r = 0; r < kFontHeight; ++r) {
    if (g.rows[r]) bottom = r;
  }
  return bottom;
}

// The lit pixels of a surface, as their bounding box.
struct Box {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  int count = 0;
};

Box LitPixels(const Surface& s, Rgb colour) {
  Box b;
  for (int y = 0; y < s.Height(); ++y) {
    for (int x = 0; x < s.Width(); ++x) {
      if (s.PixelAt(x, y) != colour) continue;
      b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y);
      b.x1 = std::max(b.x1, x), b.y1 = std::max(b.y1, y);
      ++b.count;
    }
  }
  return b;
}

Surface Screen(int width, int height, std::string_view font) {
  Surface s;
  s.Resize(width, height);
  s.FontName = std::string(font);
  s.ForeColor = Palette(15);
  return s;
}

TEST(FontByName, NamesSelectTheirFaceAndAnythingElseTheFixedOne) {
  EXPECT_TRUE(Fixed().FixedPitch());
  EXPECT_FALSE(Proportional().FixedPitch());
  EXPECT_EQ(&Font::ByName(""), &Fixed());
  EXPECT_EQ(&Font::ByName("Arial"), &Fixed());
  EXPECT_EQ(Fixed().LineHeight(), 16);
  EXPECT_EQ(Proportional().LineHeight(), 16);
}

TEST(FontTables, AreSortedSoLookupCanSearchThem) {
  const struct {
    const Font::Entry* entries;
    std::size_t count;
  } faces[] = {{baked::kFixedEntries, baked::kFixedEntriesCount},
               {baked::kProportionalEntries, baked::kProportionalEntriesCount}};
  for (const auto& face : faces) {
    // ASCII (95), half-width katakana (63) and JIS X 0208 (6879), less the odd
    // character a font lacks.
    EXPECT_GE(face.count, 7000u);
    for (std::size_t i = 1; i < face.count; ++i) ASSERT_LT(face.entries[i - 1].code, face.entries[i].code);
    for (std::size_t i = 0; i < face.count; ++i) {
      ASSERT_LE(face.entries[i].offset + kFontHeight, baked::kBakedRowCount);
    }
  }
}

TEST(FixedFace, HalfWidthGlyphsAdvanceEightAndStayInTheirCell) {
  for (std::string_view text : {"*", "A", "g", "|", "W", "@", "0", "~", "ｦ", "ﾟ", "ｱ"}) {
    SCOPED_TRACE(std::string(text));
    const Glyph g = Fixed().Lookup(Decode(text)[0]);
    ASSERT_NE(g.rows, nullptr);
    EXPECT_EQ(g.advance, 8);
    EXPECT_TRUE(HasPixels(g));
    for (int r = 0; r < kFontHeight; ++r) EXPECT_EQ(g.rows[r] & 0x00FF, 0) << "row " << r;
  }
}

TEST(FixedFace, FullWidthGlyphsAdvanceSixteen) {
  for (std::string_view text : {"Ｋ", "ｎ", "☆", "＊", "プ", "ー", "選", "択", "あ", "～", "〜"}) {
    SCOPED_TRACE(std::string(text));
    const Glyph g = Fixed().Lookup(Decode(text)[0]);
    ASSERT_NE(g.rows, nullptr);
    EXPECT_EQ(g.advance, 16);
    EXPECT_TRUE(HasPixels(g));
  }
}

TEST(FixedFace, EveryAsciiAndHalfWidthKatakanaCharacterIsThere) {
  for (char32_t c = 0x20; c <= 0x7E; ++c)
    EXPECT_NE(Fixed().Lookup(c).rows, nullptr) << std::hex << static_cast<unsigned>(c);
  for (char32_t c = 0xFF61; c <= 0xFF9F; ++c)
    EXPECT_NE(Fixed().Lookup(c).rows, nullptr) << std::hex << static_cast<unsigned>(c);
}

// The title art and the status bar read glyph pixels at fixed rows, so all
// glyphs of a face must share one baseline.
TEST(FontBaseline, LettersOfAFaceEndOnTheSameRow) {
  for (const Font* font : {&Fixed(), &Proportional()}) {
    const int baseline = Bottom(font->Lookup(U'H'));
    EXPECT_GE(baseline, 10);
    EXPECT_LT(baseline, 15);
    for (char32_t c : {U'A', U'x', U'1', U'M'})
      EXPECT_EQ(Bottom(font->Lookup(c)), baseline) << std::hex << static_cast<unsigned>(c);
    EXPECT_GT(Bottom(font->Lookup(U'g')), baseline);
  }
}

TEST(ProportionalFace, AdvancesByEachGlyphsOwnWidth) {
  EXPECT_LT(Proportional().Lookup(U'i').advance, Proportional().Lookup(U'W').advance);
  for (std::string_view label :
       {"KOTETHU comP", "KOTETHU play", "MYU     comP", "ZAN     play", "Victory: 0", "Victory: 99"}) {
    EXPECT_LE(Width(Proportional(), label), 120) << label;
  }
}

TEST(ProportionalFace, HasEveryCharacterOfTheSelectionScreen) {
  for (std::string_view text : {"Ｋ Ａ Ｒ Ｓ Ｔ Ｅ  ｎ ｅ  Ｌ Ｕ Ｍ Ｄ Ｒ Ａ", "☆プレイヤー選択☆",
                                "KOTETHU MYU ZAN playcomP Victory: 0123456789"}) {
    for (char32_t c : Decode(text)) {
      const Glyph g = Proportional().Lookup(c);
      EXPECT_NE(g.rows, nullptr) << std::hex << static_cast<unsigned>(c);
      EXPECT_GT(g.advance, 0);
    }
  }
}

TEST(FontLookup, AMissingCharacterDrawsNothingButTakesItsCell) {
  const struct {
    char32_t c;
    int advance;
  } cases[] = {{U'\u00E9', 8}, {U'\uFFFD', 16}, {U'\u4E02', 16}, {U'\U0001F600', 16}, {U'\t', 8}};
  for (const Font* font : {&Fixed(), &Proportional()}) {
    for (const auto& [c, advance] : cases) {
      const Glyph g = font->Lookup(c);
      EXPECT_EQ(g.rows, nullptr) << std::hex << static_cast<unsigned>(c);
      EXPECT_EQ(g.advance, advance) << std::hex << static_cast<unsigned>(c);
    }
  }
}

TEST(NextCodePoint, DecodesUtf8AndTurnsEachMalformedByteIntoAReplacement) {
  const struct {
    std::string_view text;
    std::u32string expected;
  } cases[] = {
      {"", U""},
      {"A*", U"A*"},
      {"\xC3\xA9", U"\u00E9"},
      {"☆選", U"\u2606\u9078"},
      {"\xF0\x9F\x98\x80", U"\U0001F600"},
      {"\x80"
       "A",
       U"\uFFFDA"},                   // stray continuation byte
      {"\xE3\x81", U"\uFFFD\uFFFD"},  // cut short at the end
      {"\xE3\x81"
       "A",
       U"\uFFFD\uFFFDA"},                                 // cut short by an ASCII byte
      {"\xC0\xAF", U"\uFFFD\uFFFD"},                      // overlong slash
      {"\xE0\x80\xAF", U"\uFFFD\uFFFD\uFFFD"},            // overlong, three bytes
      {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},            // surrogate
      {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
      {"\xFF\xFE", U"\uFFFD\uFFFD"},
      {std::string_view("a\0b", 3), std::u32string(U"a\0b", 3)},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(Decode(text), expected) << "input of " << text.size() << " bytes";
  }
}

TEST(PrintAt, AHalfWidthCharacterStaysInsideItsCell) {
  for (std::string_view text : {"*", "A", "g", "|", "ｦ"}) {
    Surface s = Screen(32, 32, kMincho);
    s.PrintAt(0, 0, text);
    const Box b = LitPixels(s, Palette(15));
    EXPECT_GT(b.count, 0) << text;
    EXPECT_GE(b.x0, 0);
    EXPECT_LE(b.x1, 7) << text;
    EXPECT_LE(b.y1, 15) << text;
  }
}

TEST(PrintAt, SixtyTwoStarsFillTheStatusBarCellByCell) {
  Surface s = Screen(640, 400, kMincho);
  s.ForeColor = Palette(12);
  s.PrintAt(72, 384, std::string(62, '*'));
  const Box b = LitPixels(s, Palette(12));
  EXPECT_GE(b.x0, 72);
  EXPECT_LE(b.x1, 567);
  EXPECT_GE(b.y0, 384);
  EXPECT_EQ(Width(Fixed(), std::string(62, '*')), 496);
  // Every star is drawn the same in its own 8 x 16 cell.
  for (int k = 1; k < 62; ++k) {
    for (int y = 384; y < 400; ++y) {
      for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(s.PixelAt(72 + 8 * k + i, y), s.PixelAt(72 + i, y)) << "star " << k;
      }
    }
  }
}

TEST(PrintAt, AMissingCharacterLeavesAGapOfItsCell) {
  Surface with_gap = Screen(64, 16, kMincho);
  with_gap.PrintAt(0, 0,
                   "\xF0\x9F\x98\x80"
                   "A");
  Surface shifted = Screen(64, 16, kMincho);
  shifted.PrintAt(16, 0, "A");
  EXPECT_EQ(with_gap.Pixels(), shifted.Pixels());
}

TEST(PrintAt, TheSelectionHeadingFitsTheScreenInTheProportionalFace) {
  Surface s = Screen(640, 400, kPGothic);
  s.PrintAt(208, 48, "Ｋ Ａ Ｒ Ｓ Ｔ Ｅ  ｎ ｅ  Ｌ Ｕ Ｍ Ｄ Ｒ Ａ");
  const Box b = LitPixels(s, Palette(15));
  EXPECT_GT(b.count, 100);
  EXPECT_GE(b.x0, 208);
  EXPECT_LT(b.x1, 640);
  EXPECT_GE(b.y0, 48);
  EXPECT_LE(b.y1, 63);
}

}  // namespace
}  // namespace knl
