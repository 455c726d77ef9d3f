// One tool on another.
#pragma once
#include "tools/spritegen/sheet.h"
#include "tools/sim/trace.h"
