#include "app/startup_preload.h"

#include <memory>
#include <system_error>
#include <utility>

#include "app/font_configuration.h"
#include "engine/startup.h"
#include "gfx/font.h"

namespace knl {
namespace {

// `work` on a thread of its own, or at once when no thread can be had. The
// result is ready as the work ends, before its thread has wound up (the
// thread is joined at the end).
template <typename Work>
auto Launch(Work work, std::thread& thread) {
  auto task = std::make_shared<std::packaged_task<decltype(work())()>>(std::move(work));
  auto result = task->get_future();
  try {
    thread = std::thread([task] { (*task)(); });
  } catch (const std::system_error&) {
    (*task)();
  }
  return result;
}

}  // namespace

StartupPreload::StartupPreload(std::string sheet_file) : sheet_file_(std::move(sheet_file)) {
  // The toolkit reads the font configuration when the menu bar first
  // measures its titles; read beforehand, it is ready then.
  fonts_ = Launch(LoadFontConfiguration, fonts_thread_);
  work_ = Launch(
      [file = sheet_file_] {
        Font::ByName(kMincho);  // both faces' rows, unpacked once
        Result result;
        result.ok = MakeSurfaces(result.made, file, &result.error);
        return result;
      },
      work_thread_);
}

StartupPreload::~StartupPreload() {
  for (std::thread* thread : {&fonts_thread_, &work_thread_})
    if (thread->joinable()) thread->join();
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
