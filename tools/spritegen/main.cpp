// spritegen: draws the fighters' sprite sheet and the window icon, checks a
// sheet against the layout, and makes a contact sheet for reviewing the art.
//
//   spritegen OUT.bmp [--icon ICON.png] [--preview PREVIEW.png]
//   spritegen --preview PREVIEW.png
//   spritegen --check SHEET.bmp
#include <cstdio>
#include <string>
#include <vector>

#include "gfx/bmp.h"
#include "gfx/png.h"
#include "tools/spritegen/icon.h"
#include "tools/spritegen/preview.h"
#include "tools/spritegen/sheet.h"
#include "tools/spritegen/sheet_check.h"

namespace {

constexpr const char* kUsage =
    "usage: spritegen OUT.bmp [--icon ICON.png] [--preview PREVIEW.png] | --preview PREVIEW.png | --check "
    "SHEET.bmp";

// An empty string means the argument was not given; Parse, Generate and main all rely on this.
struct Options {
  std::string sheet, icon, preview, check;
};

// Fills o from the arguments and then checks the combination. On failure it returns false with a
// message in error, using the comma operator to do both in one statement.
bool Parse(int argc, char** argv, Options& o, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string* value = arg == "--icon"      ? &o.icon
                         : arg == "--preview" ? &o.preview
                         : arg == "--check"   ? &o.check
                                              : nullptr;
    if (value) {
      // The next argument is taken as the file name whatever it looks like, even with a leading
      // dash. If an option is repeated, its last value wins.
      if (i + 1 >= argc) return error = arg + " needs a file name", false;
      *value = argv[++i];
    } else if (arg.size() > 1 && arg[0] == '-') {
      // A lone "-" does not get here: it is too short to be an option and counts as the sheet's
      // name.
      return error = "unknown option " + arg, false;
    } else if (o.sheet.empty()) {
      o.sheet = arg;
    } else {
      return error = "more than one output sheet given", false;
    }
  }
  if (!o.check.empty() && (!o.sheet.empty() || !o.icon.empty() || !o.preview.empty()))
    return error = "--check takes a file and nothing else", false;
  // This comes before the icon test, so --icon alone prints the usage, while --icon with --preview
  // gets the more exact message below.
  if (o.check.empty() && o.sheet.empty() && o.preview.empty()) return error = kUsage, false;
  if (!o.icon.empty() && o.sheet.empty()) return error = "--icon goes with an output sheet", false;
  return true;
}

// Returns the exit code: 0 when the sheet keeps the layout's rules, 1 when it breaks some, 2 when
// it cannot be loaded. Violations go to stdout, load errors to stderr.
int Check(const std::string& file) {
  knl::Surface sheet;
  std::string error;
  if (!knl::LoadBitmapFile(sheet, file, &error)) {
    std::fprintf(stderr, "spritegen: %s\n", error.c_str());
    return 2;
  }
  std::vector<knl::sprites::Violation> violations = knl::sprites::CheckSheet(sheet);
  for (const auto& v : violations) std::printf("%s: %s\n", file.c_str(), v.ToString().c_str());
  return violations.empty() ? 0 : 1;
}

// error is a reference, so it shows the text written by the save call that stands beside it in the
// argument list.
bool Save(bool ok, const std::string& error) {
  if (!ok) std::fprintf(stderr, "spritegen: %s\n", error.c_str());
  return ok;
}

// The sheet is built even for a preview alone, since the preview is drawn from it. A figure that
// does not fit stops the run before a file is written; a later failed save leaves earlier files in
// place.
int Generate(const Options& o) {
  knl::Surface sheet;
  std::vector<std::string> problems;
  if (!knl::sprites::BuildSheet(sheet, &problems)) {
    for (const auto& p : problems) std::fprintf(stderr, "spritegen: %s\n", p.c_str());
    return 1;
  }
  std::string error;
  if (!o.sheet.empty() && !Save(knl::SaveBitmapFile(sheet, o.sheet, &error), error)) return 1;
  if (!o.icon.empty()) {
    knl::Surface icon;
    knl::sprites::DrawIcon(icon);
    if (!Save(knl::SavePngFile(icon, o.icon, &error), error)) return 1;
  }
  if (!o.preview.empty()) {
    knl::Surface preview;
    knl::sprites::DrawPreview(sheet, preview);
    if (!Save(knl::SavePngFile(preview, o.preview, &error), error)) return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::string error;
  if (!Parse(argc, argv, options, error)) {
    std::fprintf(stderr, "spritegen: %s\n", error.c_str());
    return 2;
  }
  return options.check.empty() ? Generate(options) : Check(options.check);
}
