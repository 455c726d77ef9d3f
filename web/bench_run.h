// The drawn fight tick timed in the page, the way the simulator times it
// (`karstenelumdra-sim --cpu watch --matches N --quiet`), so the two figures compare.
#pragma once

#include <string>

namespace knl::web {

// Microseconds per fight tick over `matches` watch-mode matches on a game of
// its own with the given sheet; -1 when the sheet cannot be loaded.
double WatchMicrosecondsPerTick(const std::string& sheet_file, int matches);

}  // namespace knl::web
