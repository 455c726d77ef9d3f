#include "engine/startup.h"

#include <cstring>

#include "engine/backdrop.h"
#include "engine/select.h"
#include "engine/tables.h"
#include "gfx/bmp.h"
#include "gfx/font.h"

namespace knl {
namespace {

constexpr const char* kCharNames[3] = {"KOTETHU ", "MYU     ", "ZAN     "};

}  // namespace

bool Startup(Game& g, const std::string& sheet_file, std::string* error) {
  Surface& Main = g.v.Main;
  Main.Resize(kScreenWidth, kScreenHeight);
  Main.ForeColor = Palette(15);
  Main.FillMode = FillStyle::Solid;
  Main.FontName = std::string(kMincho);
  Main.FontSize = 12;  // 16 pixels at 15 twips per pixel; the baked faces are 16 pixels at any density

  if (!LoadBitmapFile(g.v.Chra, sheet_file, error)) return false;

  g.v.Back.Resize(kScreenWidth, kScreenHeight);
  g.v.Back.FillMode = FillStyle::Transparent;
  DrawBackdrop(g.s, g.v, g.rnd);

  for (int i = 0; i < 3; ++i) std::memcpy(g.s.CharName[i], kCharNames[i], kNameChars + 1);
  FillActionTables(g.s);

  BitBlt(Main, 0, 0, kScreenWidth, kScreenHeight, g.v.Back, 0, 0, SRCCOPY);
  ShowSelect(g);
  return true;
}

}  // namespace knl
