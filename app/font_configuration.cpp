#include "app/font_configuration.h"

#include <fontconfig/fontconfig.h>

namespace knl {
namespace {

// FcInit's own test for a configuration it may use: read, and with a cache folder.
// Quiet: where the file is missing FcInit says so, once.
bool Usable(FcConfig* config) {
  if (!FcConfigParseAndLoad(config, nullptr, FcFalse)) return false;
  FcStrList* caches = FcConfigGetCacheDirs(config);
  const bool cached = caches && FcStrListNext(caches);
  if (caches) FcStrListDone(caches);
  return cached;
}

}  // namespace

void LoadFontConfiguration() {
  FcConfig* config = FcConfigCreate();
  const bool made = config && Usable(config) && FcConfigBuildFonts(config) && FcConfigSetCurrent(config);
  if (config) FcConfigDestroy(config);  // the current configuration holds a reference of its own
  if (!made) FcInit();
}

}  // namespace knl
