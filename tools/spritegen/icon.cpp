#include "tools/spritegen/icon.h"

#include <algorithm>
#include <vector>

#include "tools/spritegen/paint.h"

namespace knl::sprites {

namespace {

enum IconSlot { kSkin, kHair, kBand, kInk, kBrick };

const std::vector<Material> kIconMaterials = {
    {0xFAD2AA, 0xE2AA80, 0xB07454, 0x784632},  // skin
    {0x50403C, 0x302628, 0x1E181C, 0x161014},  // hair
    {0x6EA0FF, 0x3264DC, 0x1E3C96, 0x142460},  // headband
    {0x1C1420, 0x1C1420, 0x1C1420, 0x1C1420},  // eye and brows
    {0xB02018, 0x800000, 0x800000, 0x600000},  // the brick wall behind
};

}  // namespace

void DrawIcon(Surface& icon) {
  icon.BackColor = 0x000000;
  icon.Resize(kIconSize, kIconSize);
  // The head seen from the side, facing right, with the headband's tails
  // flying behind it.
  Paint paint(kIconSize);
  paint.SetLayer(0);
  paint.Capsule({9, 9}, {2, 6}, 2.2f, 1.4f, kBand);
  paint.Capsule({9, 10}, {3, 14}, 2.0f, 1.2f, kBand);
  paint.SetLayer(1);
  paint.Ellipse({17, 17}, 10.0f, 11.5f, 0, kSkin);
  paint.Ellipse({20, 23}, 7.0f, 5.0f, 0, kSkin);  // jaw
  paint.Ellipse({15, 12}, 10.0f, 8.0f, 0, kHair);
  paint.SetLayer(2);
  paint.Ellipse({14, 18}, 2.2f, 3.0f, 0, kSkin);  // ear
  paint.Capsule({7, 12}, {27, 12}, 2.2f, 2.2f, kBand);
  paint.Capsule({21, 17}, {25, 17}, 1.0f, 1.0f, kInk);  // brow
  paint.Capsule({23, 19}, {23, 21}, 0.9f, 0.9f, kInk);  // eye
  paint.Capsule({21, 27}, {25, 27}, 0.6f, 0.6f, kInk);  // mouth
  paint.Outline();
  paint.RenderImage(kIconMaterials, 0, 0, kIconSize, icon, 0, 0, kIconMaterials[kBrick].base);
}

int CountColours(const Surface& surface) {
  std::vector<Rgb> colours = surface.Pixels();
  std::sort(colours.begin(), colours.end());
  return static_cast<int>(std::unique(colours.begin(), colours.end()) - colours.begin());
}

}  // namespace knl::sprites
