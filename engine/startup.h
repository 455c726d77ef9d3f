// Start-up of the game once its window is up: surfaces, sprite sheet,
// backdrop, names, tables and the selection screen.
#pragma once

#include <string>

#include "engine/game.h"

namespace knl {

// Fills the state and surfaces and opens the selection screen. When the sheet
// cannot be loaded nothing is started, *error names the file and the reason,
// and the result is false. The random source must already be seeded.
bool Startup(Game& g, const std::string& sheet_file, std::string* error);

}  // namespace knl
