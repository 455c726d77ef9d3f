// The font configuration read ahead for the toolkit is the one FcInit would
// have read: the same fonts, the same first choice for the menu bar's
// half-width katakana, also where the configuration file cannot be read.
#include "app/font_configuration.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

namespace knl {
namespace {

struct Fonts {
  std::set<std::string> files;
  std::string katakana;  // the best match for sans-serif Japanese
};

// What the current configuration offers; ends it, so the next one starts afresh.
Fonts CurrentFontsThenFini() {
  Fonts fonts;
  FcPattern* any = FcPatternCreate();
  FcObjectSet* file = FcObjectSetBuild(FC_FILE, nullptr);
  if (FcFontSet* set = FcFontList(nullptr, any, file)) {
    for (int i = 0; i < set->nfont; ++i) {
      FcChar8* name = nullptr;
      if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &name) == FcResultMatch)
        fonts.files.insert(reinterpret_cast<const char*>(name));
    }
    FcFontSetDestroy(set);
  }
  FcObjectSetDestroy(file);
  FcPatternDestroy(any);
  FcPattern* ja = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif:lang=ja"));
  FcConfigSubstitute(nullptr, ja, FcMatchPattern);
  FcDefaultSubstitute(ja);
  FcResult result = FcResultNoMatch;
  if (FcPattern* best = FcFontMatch(nullptr, ja, &result)) {
    FcChar8* name = nullptr;
    if (FcPatternGetString(best, FC_FILE, 0, &name) == FcResultMatch)
      fonts.katakana = reinterpret_cast<const char*>(name);
    FcPatternDestroy(best);
  }
  FcPatternDestroy(ja);
  FcFini();
  return fonts;
}

TEST(FontConfiguration, IsWhatFcInitReads) {
  const struct {
    const char* name;
    const char* file;  // FONTCONFIG_FILE, or null for the system's own
  } cases[] = {{"the system's", nullptr}, {"an unreadable file", "/nonexistent/fonts.conf"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.file) setenv("FONTCONFIG_FILE", c.file, 1);
    ASSERT_TRUE(FcInit());
    const Fonts expected = CurrentFontsThenFini();
    LoadFontConfiguration();
    const Fonts got = CurrentFontsThenFini();
    unsetenv("FONTCONFIG_FILE");
    EXPECT_EQ(got.files, expected.files);
    EXPECT_EQ(got.katakana, expected.katakana);
    if (!c.file) {
      EXPECT_FALSE(got.files.empty()) << "no fonts at all: the test shows nothing";
    }
  }
}

}  // namespace
}  // namespace knl

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
