// The sprite sheet generator: the drawn sheet obeys the layout and pixel
// rules, the checker names the cell of every broken rule, and the tool's exit
// codes tell valid, broken and unreadable sheets apart.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "gfx/bmp.h"
#include "tools/spritegen/icon.h"
#include "tools/spritegen/sheet.h"
#include "tools/spritegen/sheet_check.h"

namespace knl::sprites {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

const Surface& DrawnSheet() {
  static const Surface sheet = [] {
    Surface s;
    std::vector<std::string> problems;
    EXPECT_TRUE(BuildSheet(s, &problems)) << ::testing::PrintToString(problems);
    return s;
  }();
  return sheet;
}

std::vector<std::string> Lines(const std::vector<Violation>& violations) {
  std::vector<std::string> lines;
  for (const auto& v : violations) lines.push_back(v.ToString());
  return lines;
}

Rgb& Pixel(Surface& s, int character, RowKind kind, int column, int x, int y) {
  int top = kind == RowKind::Image ? ImageRowY(character) : MaskRowY(character);
  return s.Row(top + y)[column * kCell + x];
}

int RightmostFigureColumn(const Surface& s, int character, int column) {
  for (int x = kCell - 1; x >= 0; --x) {
    for (int y = 0; y < kCell; ++y) {
      if (s.Row(MaskRowY(character) + y)[column * kCell + x] == kMaskFigure) return x;
    }
  }
  return -1;
}

TEST(SpriteSheet, DrawnSheetHasTheLayoutAndPassesEveryCheck) {
  const Surface& sheet = DrawnSheet();
  EXPECT_EQ(sheet.Width(), 1920);
  EXPECT_EQ(sheet.Height(), 384);
  EXPECT_THAT(Lines(CheckSheet(sheet)), IsEmpty());
}

TEST(SpriteSheet, FiguresAreNeverPureBlackInsideTheirSilhouette) {
  const Surface& sheet = DrawnSheet();
  for (int character = 0; character < 3; ++character) {
    for (int column = 0; column < kColumns; ++column) {
      int black = 0;
      for (int y = 0; y < kCell; ++y) {
        for (int x = 0; x < kCell; ++x) {
          Surface& s = const_cast<Surface&>(sheet);
          if (Pixel(s, character, RowKind::Mask, column, x, y) == kMaskFigure &&
              Pixel(s, character, RowKind::Image, column, x, y) == 0)
            ++black;
        }
      }
      EXPECT_EQ(black, 0) << "character " << character << " column " << column;
    }
  }
}

// Fighters must not bob when they change pose: every pose rests on the same
// row, the heave, lying and kneeling included.
TEST(SpriteSheet, EveryPoseRestsOnTheFloorLine) {
  for (int character = 0; character < 3; ++character) {
    for (int column = 0; column < kColumns; ++column) {
      EXPECT_EQ(LowestFigureRow(DrawnSheet(), character, column), kBaseline)
          << "character " << character << " column " << column;
    }
  }
}

// The stance loops through poses 0, 1, 2, 1: a foot that moves by a pixel
// between them jitters on the floor, so only the upper body may breathe.
TEST(SpriteSheet, StanceBreathesAboveFeetThatStayPut) {
  constexpr int kFeetTop = kCell - 16;  // shins and feet
  Surface sheet = DrawnSheet();
  for (int character = 0; character < 3; ++character) {
    for (int pose : {1, 2}) {
      int feet_differ = 0, body_differ = 0;
      for (RowKind kind : {RowKind::Image, RowKind::Mask}) {
        for (int y = 0; y < kCell; ++y) {
          for (int x = 0; x < kCell; ++x) {
            bool differs =
                Pixel(sheet, character, kind, pose, x, y) != Pixel(sheet, character, kind, 0, x, y);
            (y >= kFeetTop ? feet_differ : body_differ) += differs;
          }
        }
      }
      EXPECT_EQ(feet_differ, 0) << kCharacterNames[character] << " pose " << pose;
      EXPECT_GT(body_differ, 0) << kCharacterNames[character] << " pose " << pose << " does not breathe";
    }
  }
}

int Luma(Rgb c) {
  return (299 * static_cast<int>((c >> 16) & 255) + 587 * static_cast<int>((c >> 8) & 255) +
          114 * static_cast<int>(c & 255)) /
         1000;
}

// The image colours of a cell's figure pixels that lie `depth` steps inside
// its silhouette, counted across edges: 1 is the outline, 2 just inside it.
std::vector<Rgb> EdgeRing(const Surface& sheet, int character, int column, int depth) {
  Surface& s = const_cast<Surface&>(sheet);
  std::vector<int> steps(kCell * kCell, -1);  // -1: not reached yet, 0: clear
  auto at = [&](int x, int y) {
    return x < 0 || y < 0 || x >= kCell || y >= kCell ? 0 : steps[static_cast<std::size_t>(y) * kCell + x];
  };
  for (int y = 0; y < kCell; ++y) {
    for (int x = 0; x < kCell; ++x) {
      if (Pixel(s, character, RowKind::Mask, column, x, y) == kMaskClear) steps[y * kCell + x] = 0;
    }
  }
  std::vector<Rgb> ring;
  for (int d = 1; d <= depth; ++d) {
    for (int y = 0; y < kCell; ++y) {
      for (int x = 0; x < kCell; ++x) {
        if (at(x, y) != -1) continue;
        bool next_to_outer =
            at(x + 1, y) == d - 1 || at(x - 1, y) == d - 1 || at(x, y + 1) == d - 1 || at(x, y - 1) == d - 1;
        if (!next_to_outer) continue;
        steps[y * kCell + x] = d;
        if (d == depth) ring.push_back(Pixel(s, character, RowKind::Image, column, x, y));
      }
    }
  }
  return ring;
}

// A figure's shape must show wherever it stands. On the floor the dark
// outline carries it; on the dark red wall, and on the black wall shadow
// behind the head, the pixels just inside the outline must be clearly lighter.
TEST(SpriteSheet, SilhouettesStandOutOnWallAndFloor) {
  const int wall = Luma(Palette(4));
  const int floor = Luma(Palette(8));
  for (int character = 0; character < 3; ++character) {
    for (int column = 0; column < kBasePoses; ++column) {
      std::vector<Rgb> outline = EdgeRing(DrawnSheet(), character, column, 1);
      std::vector<Rgb> inside = EdgeRing(DrawnSheet(), character, column, 2);
      ASSERT_FALSE(inside.empty());
      auto count = [](const std::vector<Rgb>& ring, auto pred) {
        return static_cast<int>(std::count_if(ring.begin(), ring.end(), pred));
      };
      int light_outline = count(outline, [&](Rgb c) { return Luma(c) > floor - 64; });
      int dim_inside = count(inside, [&](Rgb c) { return Luma(c) < wall + 40; });
      EXPECT_EQ(light_outline, 0) << kCharacterNames[character] << " column " << column;
      EXPECT_LE(dim_inside * 10, static_cast<int>(inside.size()))
          << kCharacterNames[character] << " column " << column << ": " << dim_inside << " of "
          << inside.size() << " pixels inside the outline sink into the wall";
    }
  }
}

// Columns 0..14 face toward larger x, so the strikes reach toward the right
// edge, well past the stance, and the kick at least as far as the punch.
TEST(SpriteSheet, StrikesReachForwardFromTheStance) {
  for (int character = 0; character < 3; ++character) {
    int stance = RightmostFigureColumn(DrawnSheet(), character, 0);
    int punch = RightmostFigureColumn(DrawnSheet(), character, 7);
    int kick = RightmostFigureColumn(DrawnSheet(), character, 8);
    int special = RightmostFigureColumn(DrawnSheet(), character, 14);
    EXPECT_GE(punch, stance + 5) << character;
    EXPECT_GE(punch, 56) << character;
    EXPECT_GE(kick, punch - 2) << character;
    EXPECT_GE(special, stance + 3) << character;
  }
}

TEST(SpriteSheet, EachCharacterHasItsOwnSpecialStrike) {
  const Surface& sheet = DrawnSheet();
  auto same = [&](int a, int b) {
    for (int y = 0; y < kCell; ++y) {
      for (int x = 0; x < kCell; ++x) {
        if (sheet.Row(MaskRowY(a) + y)[14 * kCell + x] != sheet.Row(MaskRowY(b) + y)[14 * kCell + x])
          return false;
      }
    }
    return true;
  };
  EXPECT_FALSE(same(0, 1));
  EXPECT_FALSE(same(1, 2));
  EXPECT_FALSE(same(0, 2));
}

struct BrokenSheet {
  const char* name;
  // Breaks one base cell; the mirror columns are rebuilt afterwards unless
  // the breakage is in the mirror itself.
  std::function<void(Surface&)> damage;
  bool remirror;
  std::vector<std::string> expected;
};

class CheckerNamesTheCell : public ::testing::TestWithParam<BrokenSheet> {};

TEST_P(CheckerNamesTheCell, OfEachBrokenRule) {
  Surface sheet = DrawnSheet();
  GetParam().damage(sheet);
  if (GetParam().remirror) MirrorColumns(sheet);
  EXPECT_THAT(Lines(CheckSheet(sheet)), ElementsAreArray(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Rules, CheckerNamesTheCell,
    ::testing::Values(
        BrokenSheet{"WrongSize",
                    [](Surface& s) { s.Resize(1900, 384); },
                    false,
                    {"sheet: 1900 x 384 pixels, smaller than the 1920 x 384 the layout needs"}},
        BrokenSheet{"MirrorImageDiffers",
                    [](Surface& s) { Pixel(s, 1, RowKind::Image, 20, 32, 40) ^= 0x000010; },
                    false,
                    {"MYU image column 20: not the mirror image of column 5"}},
        BrokenSheet{"MirrorMaskDiffers",
                    [](Surface& s) { Pixel(s, 2, RowKind::Mask, 29, 5, 5) = kMaskFigure; },
                    false,
                    {"ZAN mask column 29: not the mirror image of column 14"}},
        BrokenSheet{"GreyMaskPixel",
                    [](Surface& s) { Pixel(s, 2, RowKind::Mask, 4, 30, 30) = 0x808080; },
                    true,
                    {"ZAN mask column 4: 1 pixels neither pure black nor pure white, first at (30, 30)",
                     "ZAN mask column 19: 1 pixels neither pure black nor pure white, first at (33, 30)"}},
        BrokenSheet{"ColourUnderWhiteMask",
                    [](Surface& s) { Pixel(s, 0, RowKind::Image, 0, 2, 3) = 0x00FF00; },
                    true,
                    {"KOTETHU image column 0: 1 coloured pixels where the mask is white, first at (2, 3)",
                     "KOTETHU image column 15: 1 coloured pixels where the mask is white, first at (61, 3)"}},
        BrokenSheet{"FigureTouchesEdge",
                    [](Surface& s) {
                      Pixel(s, 1, RowKind::Mask, 8, 0, 40) = kMaskFigure;
                      Pixel(s, 1, RowKind::Image, 8, 0, 40) = 0x123456;
                    },
                    true,
                    {"MYU mask column 8: figure touches the cell's edge at 1 pixels, first at (0, 40)",
                     "MYU mask column 23: figure touches the cell's edge at 1 pixels, first at (63, 40)"}},
        BrokenSheet{"EmptyCell",
                    [](Surface& s) {
                      for (int y = 0; y < kCell; ++y) {
                        for (int x = 0; x < kCell; ++x) {
                          Pixel(s, 0, RowKind::Mask, 13, x, y) = kMaskClear;
                          Pixel(s, 0, RowKind::Image, 13, x, y) = 0;
                        }
                      }
                    },
                    true,
                    {"KOTETHU mask column 13: empty figure", "KOTETHU mask column 28: empty figure"}}),
    [](const ::testing::TestParamInfo<BrokenSheet>& info) { return std::string(info.param.name); });

TEST(SpriteSheet, LargerSheetIsCheckedOnItsTopLeftArea) {
  Surface sheet = DrawnSheet();
  Surface larger;
  larger.BackColor = 0x336699;
  larger.Resize(2000, 400);
  for (int y = 0; y < kSheetHeight; ++y) {
    for (int x = 0; x < kSheetWidth; ++x) larger.Row(y)[x] = sheet.Row(y)[x];
  }
  EXPECT_THAT(Lines(CheckSheet(larger)), IsEmpty());
}

TEST(WindowIcon, IsThirtyTwoSquareInSixteenColoursAtMost) {
  Surface icon;
  DrawIcon(icon);
  EXPECT_EQ(icon.Width(), kIconSize);
  EXPECT_EQ(icon.Height(), kIconSize);
  EXPECT_LE(CountColours(icon), 16);
  EXPECT_GE(CountColours(icon), 6) << "a picture, not a blank square";
}

// The command line: exit 0 for a valid sheet, 1 with one line per broken
// cell, 2 with one line for a file that cannot be read.
struct ToolRun {
  int code;
  std::string output;
};

ToolRun Spritegen(const std::string& args) {
  std::string command = std::string(KNL_SPRITEGEN) + " " + args + " 2>&1";
  ToolRun run{-1, ""};
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe)) run.output += buffer;
  int status = pclose(pipe);
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

class SpritegenTool : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::path(KNL_BUILD_DIR) / "spritegen-test";
    std::filesystem::create_directories(dir_);
  }
  std::string Path(const char* name) const { return (dir_ / name).string(); }
  std::filesystem::path dir_;
};

TEST_F(SpritegenTool, CheckExitCodesAndCellLines) {
  std::string error;
  ASSERT_TRUE(SaveBitmapFile(DrawnSheet(), Path("good.bmp"), &error)) << error;
  ToolRun good = Spritegen("--check " + Path("good.bmp"));
  EXPECT_EQ(good.code, 0) << good.output;
  EXPECT_EQ(good.output, "");

  Surface broken = DrawnSheet();
  Pixel(broken, 2, RowKind::Mask, 6, 10, 10) = 0x7F7F7F;
  Pixel(broken, 0, RowKind::Image, 25, 1, 1) = 0xFFFFFF;
  ASSERT_TRUE(SaveBitmapFile(broken, Path("broken.bmp"), &error)) << error;
  ToolRun bad = Spritegen("--check " + Path("broken.bmp"));
  EXPECT_EQ(bad.code, 1);
  EXPECT_THAT(bad.output, HasSubstr("KOTETHU image column 25: 1 coloured pixels where the mask is white"));
  EXPECT_THAT(bad.output, HasSubstr("KOTETHU image column 25: not the mirror image of column 10"));
  EXPECT_THAT(bad.output, HasSubstr("ZAN mask column 6: 1 pixels neither pure black nor pure white"));
  EXPECT_THAT(bad.output, HasSubstr("ZAN mask column 21: not the mirror image of column 6"));

  std::FILE* junk = std::fopen(Path("junk.bmp").c_str(), "wb");
  ASSERT_NE(junk, nullptr);
  std::fputs("not a bitmap", junk);
  std::fclose(junk);
  for (const std::string& file : {Path("junk.bmp"), Path("missing.bmp")}) {
    ToolRun unreadable = Spritegen("--check " + file);
    EXPECT_EQ(unreadable.code, 2) << file;
    EXPECT_EQ(std::count(unreadable.output.begin(), unreadable.output.end(), '\n'), 1) << unreadable.output;
  }
}

TEST_F(SpritegenTool, WritesSheetIconAndPreviewAndRefusesBadArguments) {
  ToolRun made =
      Spritegen(Path("sheet.bmp") + " --icon " + Path("icon.png") + " --preview " + Path("preview.png"));
  ASSERT_EQ(made.code, 0) << made.output;
  Surface loaded;
  std::string error;
  ASSERT_TRUE(LoadBitmapFile(loaded, Path("sheet.bmp"), &error)) << error;
  EXPECT_EQ(loaded.Pixels(), DrawnSheet().Pixels());
  EXPECT_TRUE(std::filesystem::file_size(Path("icon.png")) > 0);
  EXPECT_TRUE(std::filesystem::file_size(Path("preview.png")) > 0);

  for (const std::string& args : {std::string(""), std::string("--bogus"), std::string("--check"),
                                  std::string("a.bmp b.bmp"), std::string("--check x.bmp --icon y.png")}) {
    ToolRun refused = Spritegen(args);
    EXPECT_EQ(refused.code, 2) << args;
    EXPECT_EQ(std::count(refused.output.begin(), refused.output.end(), '\n'), 1) << args << refused.output;
  }
}

}  // namespace
}  // namespace knl::sprites
