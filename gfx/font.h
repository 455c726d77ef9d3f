// The two 16-pixel bitmap faces that text is drawn in. Their glyphs are baked
// into the program at build time, so no font file is read at run time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace knl {

// The font names a surface can hold.
inline constexpr std::string_view kMincho = "ＭＳ 明朝";         // fixed pitch: 8 x 16 and 16 x 16 cells
inline constexpr std::string_view kPGothic = "ＭＳ Ｐゴシック";  // proportional, 16 pixels high

inline constexpr int kFontHeight = 16;

struct Glyph {
  // Pixels to advance after this glyph.
  int advance = 0;
  // kFontHeight rows of pixels, bit 15 the leftmost; null when the face has no
  // such character (it draws nothing and still advances by its cell).
  const std::uint16_t* rows = nullptr;
};

class Font {
 public:
  // The face that a font name selects; an unknown name selects the fixed-pitch face.
  static const Font& ByName(std::string_view name);

  Glyph Lookup(char32_t c) const;
  int LineHeight() const { return kFontHeight; }
  // Whether every glyph advances by its 8- or 16-pixel cell.
  bool FixedPitch() const { return fixed_pitch_; }

  // Implementation detail of the baked tables.
  struct Entry {
    char32_t code;
    std::uint8_t advance;
    std::uint32_t offset;  // index of the first of kFontHeight rows
  };
  constexpr Font(const Entry* entries, std::size_t count, const std::uint16_t* rows, bool fixed_pitch)
      : entries_(entries), count_(count), rows_(rows), fixed_pitch_(fixed_pitch) {}

 private:
  const Entry* entries_;  // sorted by code
  std::size_t count_;
  const std::uint16_t* rows_;
  bool fixed_pitch_;
};

// Decodes the next code point of UTF-8 text and advances past it; a malformed
// byte decodes as U+FFFD. Returns false at the end of the text.
bool NextCodePoint(std::string_view& text, char32_t& c);

// The glyph tables that tools/fontgen bakes at build time: each face's entries
// sorted by code, and the rows of all glyphs as hex text, four digits a row.
namespace baked {
extern const Font::Entry kFixedEntries[];
extern const std::size_t kFixedEntriesCount;
extern const Font::Entry kProportionalEntries[];
extern const std::size_t kProportionalEntriesCount;
extern const char kBakedRowsHex[];
extern const std::size_t kBakedRowCount;
}  // namespace baked

}  // namespace knl
