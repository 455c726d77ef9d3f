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
// The surfaces' pixels made ahead, on any thread, so that a shell can make
// them while its window comes up: the sheet read into Chra, Main and Back
// sized. False, as Startup, when the sheet cannot be loaded.
bool MakeSurfaces(Surfaces& made, const std::string& sheet_file, std::string* error);
// Start-up as above on the pixels MakeSurfaces made, which move into the game's surfaces.
void Startup(Game& g, Surfaces&& made);

}  // namespace knl
