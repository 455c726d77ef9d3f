// The surfaces start-up needs, made on a thread of their own from the
// program's start, so that the sheet's decoding and the first touch of their
// pixels go on while the toolkit brings up its platform and the window; the
// baked fonts the first frame prints with are unpacked there too, and on a
// second thread the system's font configuration the menu bar's titles need
// is read.
#pragma once

#include <future>
#include <string>
#include <thread>

#include "engine/surfaces.h"

namespace knl {

class StartupPreload {
 public:
  explicit StartupPreload(std::string sheet_file);
  // Waits for the threads to end.
  ~StartupPreload();
  StartupPreload(const StartupPreload&) = delete;
  StartupPreload& operator=(const StartupPreload&) = delete;

  const std::string& SheetFile() const { return sheet_file_; }
  // Waits for the font configuration, before the toolkit would read it
  // again itself for want of it.
  void AwaitFonts();
  // Waits for the surfaces; true with them, once only, or false with the
  // reason (the sheet's name first, as LoadBitmapFile words it).
  bool Take(Surfaces* made, std::string* error);

 private:
  struct Result {
    bool ok = false;
    Surfaces made;
    std::string error;
  };

  std::string sheet_file_;
  std::thread fonts_thread_;
  std::thread work_thread_;
  std::future<void> fonts_;
  std::future<Result> work_;
};

}  // namespace knl
