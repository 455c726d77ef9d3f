// The action tables: cancel points, lengths and pose sequences.
#pragma once

#include "engine/state.h"

namespace knl {

// Decodes the two table strings into CancelAt, ActLen and Seq. The running
// offset into the pose string is kept in KeyCode.
void FillActionTables(GameState& s);

}  // namespace knl
