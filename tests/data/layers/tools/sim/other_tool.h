// One tool on another.
#pragma once
#include "tools/sim/trace.h"
#include "tools/spritegen/sheet.h"
