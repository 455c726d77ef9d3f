#include "engine/startup.h"

#include <cstring>
#include <utility>

#include "engine/backdrop.h"
#include "engine/select.h"
#include "engine/tables.h"
#include "gfx/bmp.h"
#include "gfx/font.h"

namespace knl {
namespace {

constexpr const char* kCharNames[3] = {"KOTETHU ", "MYU     ", "ZAN     "};

// The screen first, so it is sized and black even when the sheet fails.
void StartScreen(Surface& Main) {
  Main.Resize(kScreenWidth, kScreenHeight);
  Main.ForeColor = Palette(15);
  Main.FillMode = FillStyle::Solid;
  Main.FontName = std::string(kMincho);
  Main.FontSize = 12;  // 16 pixels at 15 twips per pixel; the baked faces are 16 pixels at any density
}

void StartWithSheet(Game& g) {
  Surface& Main = g.v.Main;
  g.v.Back.Resize(kScreenWidth, kScreenHeight);
  g.v.Back.FillMode = FillStyle::Transparent;
  DrawBackdrop(g.s, g.v, g.rnd);

  for (int i = 0; i < 3; ++i) std::memcpy(g.s.CharName[i], kCharNames[i], kNameChars + 1);
  FillActionTables(g.s);

  BitBlt(Main, 0, 0, kScreenWidth, kScreenHeight, g.v.Back, 0, 0, SRCCOPY);
  ShowSelect(g);
}

}  // namespace

bool Startup(Game& g, const std::string& sheet_file, std::string* error) {
  StartScreen(g.v.Main);
  if (!LoadBitmapFile(g.v.Chra, sheet_file, error)) return false;
  StartWithSheet(g);
  return true;
}

bool MakeSurfaces(Surfaces& made, const std::string& sheet_file, std::string* error) {
  made.Main.Resize(kScreenWidth, kScreenHeight);
  made.Back.Resize(kScreenWidth, kScreenHeight);
  return LoadBitmapFile(made.Chra, sheet_file, error);
}

void Startup(Game& g, Surfaces&& made) {
  // Sized already, the surfaces are only filled again in place below.
  for (auto [to, from] :
       {std::pair{&g.v.Main, &made.Main}, {&g.v.Back, &made.Back}, {&g.v.Chra, &made.Chra}}) {
    const int width = from->Width();
    const int height = from->Height();
    to->Adopt(width, height, from->TakePixels());
  }
  StartScreen(g.v.Main);
  StartWithSheet(g);
}

}  // namespace knl
