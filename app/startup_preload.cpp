#include "app/startup_preload.h"

#include <fontconfig/fontconfig.h>

#include <system_error>
#include <utility>

#include "engine/startup.h"
#include "gfx/font.h"

namespace knl {
namespace {

// `work` on a thread of its own, or where the result is taken when no thread can be had.
template <typename Work>
auto Launch(Work work) {
  try {
    return std::async(std::launch::async, work);
  } catch (const std::system_error&) {
    return std::async(std::launch::deferred, work);
  }
}

}  // namespace

StartupPreload::StartupPreload(std::string sheet_file) : sheet_file_(std::move(sheet_file)) {
  // The toolkit reads the font configuration when the menu bar first
  // measures its titles; read beforehand, it is ready then.
  fonts_ = Launch([] { FcInit(); });
  work_ = Launch([file = sheet_file_] {
    Font::ByName(kMincho);  // both faces' rows, unpacked once
    Result result;
    result.ok = MakeSurfaces(result.made, file, &result.error);
    return result;
  });
}

StartupPreload::~StartupPreload() {
  if (fonts_.valid()) fonts_.wait();
  if (work_.valid()) work_.wait();
}

void StartupPreload::AwaitFonts() {
  if (fonts_.valid()) fonts_.get();
}

bool StartupPreload::Take(Surfaces* made, std::string* error) {
  if (!work_.valid()) {
    if (error) *error = sheet_file_ + ": already taken";
    return false;
  }
  Result result = work_.get();
  if (!result.ok) {
    if (error) *error = result.error;
    return false;
  }
  *made = std::move(result.made);
  return true;
}

}  // namespace knl
