// fontgen OUTPUT.cpp [FONT_DIR]
//
// Bakes the two faces the game draws text in into C++ glyph tables, so that
// the game needs no font file at run time:
//   - the fixed-pitch face: Shinonome's 8 x 16 half-width font (JIS X 0201)
//     and its 16 x 16 Mincho (JIS X 0208), both indexed by JIS codes;
//   - the proportional face: Mona's 16-pixel Gothic, indexed by Unicode.
// The repertoire is ASCII, the half-width katakana and every character of
// JIS X 0208. Glyphs are rendered unsmoothed into 16-row cells on the font's
// baseline, rows as 16-bit words with bit 15 the leftmost pixel.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <iconv.h>
#include <zlib.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kCellHeight = 16;
constexpr const char* kDefaultFontDir = "/usr/share/fonts/X11/misc";

using Rows = std::array<std::uint16_t, kCellHeight>;

struct Entry {
  char32_t code;
  int advance;
  std::uint32_t offset;
};

// Where the fixed-pitch face keeps a character of the repertoire.
struct Character {
  bool half_width;  // from the JIS X 0201 font, else from the JIS X 0208 one
  unsigned jis;     // the code in that font
};

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "fontgen: %s\n", message.c_str());
  std::exit(1);
}

class FontFile {
 public:
  FontFile(FT_Library library, const std::string& path, const char* package)
      : data_(ReadGzip(path, package)) {
    if (FT_New_Memory_Face(library, data_.data(), static_cast<FT_Long>(data_.size()), 0, &face_) != 0 ||
        face_->num_fixed_sizes < 1 || face_->num_charmaps < 1 || FT_Select_Size(face_, 0) != 0 ||
        FT_Set_Charmap(face_, face_->charmaps[0]) != 0) {
      Fail(path + " is not a readable bitmap font (reinstall the Debian package " + package + ")");
    }
    ascent_ = static_cast<int>(face_->size->metrics.ascender >> 6);
  }
  ~FontFile() { FT_Done_Face(face_); }
  FontFile(const FontFile&) = delete;
  FontFile& operator=(const FontFile&) = delete;

  // Renders the glyph with the font's own code into a cell `width` pixels
  // wide; false when the font has no such glyph.
  bool Render(unsigned code, int width, Rows& rows, int& advance) const {
    const FT_UInt index = FT_Get_Char_Index(face_, code);
    if (index == 0 || FT_Load_Glyph(face_, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) return false;
    const FT_GlyphSlot slot = face_->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO) return false;
    rows.fill(0);
    for (unsigned i = 0; i < bitmap.rows; ++i) {
      const int row = ascent_ - slot->bitmap_top + static_cast<int>(i);
      if (row < 0 || row >= kCellHeight) continue;
      const unsigned char* bits = bitmap.buffer + static_cast<long>(i) * bitmap.pitch;
      for (unsigned x = 0; x < bitmap.width; ++x) {
        const int column = slot->bitmap_left + static_cast<int>(x);
        if (column < 0 || column >= width) continue;
        if (bits[x / 8] & (0x80u >> (x % 8))) rows[row] |= static_cast<std::uint16_t>(0x8000u >> column);
      }
    }
    advance = static_cast<int>(slot->advance.x >> 6);
    return true;
  }

 private:
  // The whole font, unpacked: FreeType's own gzip stream restarts at every
  // backward seek, which makes loading thousands of glyphs slow.
  static std::vector<FT_Byte> ReadGzip(const std::string& path, const char* package) {
    gzFile file = gzopen(path.c_str(), "rb");
    if (!file) Fail("cannot open " + path + " (install the Debian package " + package + ")");
    std::vector<FT_Byte> data;
    FT_Byte chunk[1 << 16];
    int n;
    while ((n = gzread(file, chunk, sizeof chunk)) > 0) data.insert(data.end(), chunk, chunk + n);
    gzclose(file);
    if (n < 0) Fail(path + " is damaged (reinstall the Debian package " + std::string(package) + ")");
    return data;
  }

  std::vector<FT_Byte> data_;
  FT_Face face_ = nullptr;
  int ascent_ = 0;
};

// Decodes text in a legacy Japanese encoding to one Unicode code point; 0 if
// it is not exactly one valid character.
class Decoder {
 public:
  explicit Decoder(const char* encoding) : cd_(iconv_open("UTF-32LE", encoding)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) Fail(std::string("iconv cannot convert from ") + encoding);
  }
  ~Decoder() { iconv_close(cd_); }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  char32_t Decode(unsigned char first, unsigned char second) {
    char in[2] = {static_cast<char>(first), static_cast<char>(second)};
    unsigned char out[8] = {};
    char* in_ptr = in;
    char* out_ptr = reinterpret_cast<char*>(out);
    std::size_t in_left = 2;
    std::size_t out_left = sizeof out;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd_, &in_ptr, &in_left, &out_ptr, &out_left) == static_cast<std::size_t>(-1)) return 0;
    if (in_left != 0 || sizeof out - out_left != 4) return 0;
    return static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | static_cast<unsigned>(out[3]) << 24);
  }

 private:
  iconv_t cd_;
};

// The Shift_JIS bytes of a JIS X 0208 code.
std::array<unsigned char, 2> ShiftJis(unsigned jis) {
  const unsigned row = jis >> 8, cell = jis & 0xFF;
  const unsigned first = (row + 1) / 2 + (row <= 0x5E ? 0x70 : 0xB0);
  const unsigned second = (row & 1) ? cell + (cell <= 0x5F ? 0x1F : 0x20) : cell + 0x7E;
  return {static_cast<unsigned char>(first), static_cast<unsigned char>(second)};
}

// ASCII, the half-width katakana and JIS X 0208, keyed by code point. A JIS
// X 0208 character whose Windows code point differs from the EUC-JP one (the
// wave dash, the full-width tilde and minus, ...) is listed under both.
std::map<char32_t, Character> Repertoire() {
  std::map<char32_t, Character> characters;
  for (unsigned c = 0x20; c <= 0x7E; ++c) characters[c] = {true, c};
  for (unsigned c = 0xFF61; c <= 0xFF9F; ++c) characters[c] = {true, c - 0xFF61 + 0xA1};
  Decoder euc("EUC-JP");
  Decoder windows("CP932");
  for (unsigned row = 0x21; row <= 0x7E; ++row) {
    for (unsigned cell = 0x21; cell <= 0x7E; ++cell) {
      const unsigned jis = row << 8 | cell;
      const char32_t code =
          euc.Decode(static_cast<unsigned char>(row | 0x80), static_cast<unsigned char>(cell | 0x80));
      if (code == 0) continue;
      characters.emplace(code, Character{false, jis});
      const auto sjis = ShiftJis(jis);
      const char32_t alias = windows.Decode(sjis[0], sjis[1]);
      if (alias != 0) characters.emplace(alias, Character{false, jis});
    }
  }
  // Spot checks that the converter numbers JIS X 0208 as the fonts do.
  const std::pair<char32_t, unsigned> known[] = {
      {U'\u3042', 0x2422}, {U'\u4E9C', 0x3021}, {U'\u2606', 0x2179}};
  for (const auto& [code, jis] : known) {
    const auto it = characters.find(code);
    if (it == characters.end() || it->second.jis != jis)
      Fail("iconv's EUC-JP table numbers JIS X 0208 unexpectedly");
  }
  return characters;
}

// Glyph rows of both faces, each distinct 16-row picture stored once.
class RowPool {
 public:
  std::uint32_t Add(const Rows& rows) {
    const auto [it, added] = offsets_.emplace(rows, static_cast<std::uint32_t>(rows_.size()));
    if (added) rows_.insert(rows_.end(), rows.begin(), rows.end());
    return it->second;
  }
  const std::vector<std::uint16_t>& rows() const { return rows_; }

 private:
  std::map<Rows, std::uint32_t> offsets_;
  std::vector<std::uint16_t> rows_;
};

std::vector<Entry> BakeFixed(const std::map<char32_t, Character>& characters, const FontFile& half,
                             const FontFile& full, RowPool& pool) {
  std::vector<Entry> entries;
  for (const auto& [code, character] : characters) {
    const int width = character.half_width ? 8 : 16;
    Rows rows;
    int advance = 0;
    const FontFile& font = character.half_width ? half : full;
    if (font.Render(character.jis, width, rows, advance)) entries.push_back({code, width, pool.Add(rows)});
  }
  return entries;
}

std::vector<Entry> BakeProportional(const std::map<char32_t, Character>& characters, const FontFile& font,
                                    RowPool& pool) {
  std::vector<Entry> entries;
  for (const auto& [code, character] : characters) {
    Rows rows;
    int advance = 0;
    if (font.Render(code, 16, rows, advance) && advance > 0 && advance <= 255) {
      entries.push_back({code, advance, pool.Add(rows)});
    }
  }
  return entries;
}

void WriteEntries(FILE* out, const char* name, const std::vector<Entry>& entries) {
  std::fprintf(out, "extern const Font::Entry %s[] = {\n", name);
  int column = 0;
  for (const Entry& e : entries) {
    column += std::fprintf(out, "{0x%X,%d,%u},", static_cast<unsigned>(e.code), e.advance, e.offset);
    if (column > 100) {
      std::fputc('\n', out);
      column = 0;
    }
  }
  std::fprintf(out, "};\nextern const std::size_t %sCount = %zu;\n\n", name, entries.size());
}

// One glyph (16 rows of four hex digits) per line of the string literal.
void WriteRows(FILE* out, const std::vector<std::uint16_t>& rows) {
  std::fprintf(out, "extern const char kBakedRowsHex[] =\n");
  for (std::size_t i = 0; i < rows.size(); i += kCellHeight) {
    std::fputc('"', out);
    for (std::size_t r = i; r < i + kCellHeight; ++r) std::fprintf(out, "%04X", rows[r]);
    std::fputs("\"\n", out);
  }
  std::fprintf(out, ";\nextern const std::size_t kBakedRowCount = %zu;\n", rows.size());
}

void Write(const std::string& path, const std::vector<Entry>& fixed, const std::vector<Entry>& proportional,
           const RowPool& pool) {
  const std::string temporary = path + ".tmp";
  FILE* out = std::fopen(temporary.c_str(), "w");
  if (!out) Fail("cannot write " + temporary + ": " + std::strerror(errno));
  std::fputs("// Generated by tools/fontgen from Debian's xfonts-shinonome and xfonts-mona. Do not edit.\n",
             out);
  std::fputs("#include \"gfx/font.h\"\n\nnamespace knl::baked {\n\n", out);
  WriteEntries(out, "kFixedEntries", fixed);
  WriteEntries(out, "kProportionalEntries", proportional);
  WriteRows(out, pool.rows());
  std::fputs("\n}  // namespace knl::baked\n", out);
  const bool written = std::ferror(out) == 0;
  if (std::fclose(out) != 0 || !written) Fail("cannot write " + temporary);
  if (std::rename(temporary.c_str(), path.c_str()) != 0)
    Fail("cannot create " + path + ": " + std::strerror(errno));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: fontgen OUTPUT.cpp [FONT_DIR]\n");
    return 2;
  }
  const std::string dir = argc == 3 ? argv[2] : kDefaultFontDir;

  FT_Library library;
  if (FT_Init_FreeType(&library) != 0) Fail("cannot start FreeType");
  {
    const FontFile half(library, dir + "/shnm8x16r.pcf.gz", "xfonts-shinonome");
    const FontFile full(library, dir + "/shnmk16min.pcf.gz", "xfonts-shinonome");
    const FontFile gothic(library, dir + "/monau16.pcf.gz", "xfonts-mona");

    const std::map<char32_t, Character> characters = Repertoire();
    RowPool pool;
    const std::vector<Entry> fixed = BakeFixed(characters, half, full, pool);
    const std::vector<Entry> proportional = BakeProportional(characters, gothic, pool);
    Write(argv[1], fixed, proportional, pool);
  }  // the faces go before the library
  FT_Done_FreeType(library);
  return 0;
}
