#include "gfx/font.h"

#include <algorithm>
#include <vector>

namespace knl {
namespace {

// Characters that take a half-width cell: Latin-1 and the half-width forms.
bool IsHalfWidth(char32_t c) {
  return c < 0x100 || (c >= 0xFF61 && c <= 0xFFDC) || (c >= 0xFFE8 && c <= 0xFFEE);
}

int HexDigit(char h) {
  return h <= '9' ? h - '0' : h - 'A' + 10;
}

// The baked rows are kept as text so that the generated source stays small
// and compiles fast; they are unpacked once, on first use.
const std::uint16_t* BakedRows() {
  static const std::vector<std::uint16_t> rows = [] {
    std::vector<std::uint16_t> out(baked::kBakedRowCount);
    const char* hex = baked::kBakedRowsHex;
    for (std::uint16_t& row : out) {
      row = static_cast<std::uint16_t>(HexDigit(hex[0]) << 12 | HexDigit(hex[1]) << 8 |
                                       HexDigit(hex[2]) << 4 | HexDigit(hex[3]));
      hex += 4;
    }
    return out;
  }();
  return rows.data();
}

}  // namespace

const Font& Font::ByName(std::string_view name) {
  static const Font fixed(baked::kFixedEntries, baked::kFixedEntriesCount, BakedRows(), true);
  static const Font proportional(baked::kProportionalEntries, baked::kProportionalEntriesCount, BakedRows(),
                                 false);
  return name == kPGothic ? proportional : fixed;
}

Glyph Font::Lookup(char32_t c) const {
  const Entry* end = entries_ + count_;
  const Entry* e =
      std::lower_bound(entries_, end, c, [](const Entry& a, char32_t code) { return a.code < code; });
  if (e != end && e->code == c) return {e->advance, rows_ + e->offset};
  // A character the face lacks draws nothing and still takes its cell; the
  // proportional face, having no cells, advances as the fixed one would.
  return {IsHalfWidth(c) ? kFontHeight / 2 : kFontHeight, nullptr};
}

bool NextCodePoint(std::string_view& text, char32_t& c) {
  if (text.empty()) return false;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned lead = byte(0);
  std::size_t length = 0;
  char32_t min = 0;
  if (lead < 0x80) {
    c = lead;
    text.remove_prefix(1);
    return true;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, min = 0x80, c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, min = 0x800, c = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, min = 0x10000, c = lead & 0x07;
  }
  bool valid = length != 0 && text.size() >= length;
  for (std::size_t i = 1; valid && i < length; ++i) {
    valid = (byte(i) & 0xC0) == 0x80;
    c = c << 6 | (byte(i) & 0x3F);
  }
  // Overlong forms, surrogates and code points past U+10FFFF are malformed too.
  if (!valid || c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    c = 0xFFFD;
    length = 1;
  }
  text.remove_prefix(length);
  return true;
}

}  // namespace knl
