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
  paint.Capsule({8, 11}, {2, 6}, 1.9f, 1.2f, kBand);
  paint.Capsule({8, 12}, {3, 17}, 1.7f, 1.0f, kBand);
  paint.SetLayer(1);
  paint.Ellipse({16, 17}, 9.5f, 11.0f, 0, kSkin);
  paint.Ellipse({20, 23}, 6.5f, 5.0f, 0, kSkin);     // jaw
  paint.Ellipse({26, 19.5f}, 1.6f, 2.0f, 0, kSkin);  // nose
  paint.Ellipse({14.5f, 9}, 10.0f, 5.5f, 0, kHair);
  paint.Ellipse({9.5f, 15}, 4.0f, 8.0f, 0, kHair);
  // Face marks on the face's own layer, so no line grows round them.
  paint.Capsule({21, 16.5f}, {24.5f, 16.5f}, 0.6f, 0.6f, kInk);  // brow
  paint.Capsule({23, 18.5f}, {23, 20}, 0.6f, 0.6f, kInk);        // eye
  paint.Capsule({22, 25.5f}, {24, 25.5f}, 0.5f, 0.5f, kInk);     // mouth
  paint.SetLayer(2);
  paint.Ellipse({14, 19}, 2.0f, 2.8f, 0, kSkin);  // ear
  paint.Capsule({8, 12}, {25.5f, 12}, 1.6f, 1.6f, kBand);
  paint.Outline();
  paint.RenderImage(kIconMaterials, 0, 0, kIconSize, icon, 0, 0, kIconMaterials[kBrick].base);
}

int CountColours(const Surface& surface) {
  std::vector<Rgb> colours = surface.Pixels();
  std::sort(colours.begin(), colours.end());
  return static_cast<int>(std::unique(colours.begin(), colours.end()) - colours.begin());
}

}  // namespace knl::sprites
