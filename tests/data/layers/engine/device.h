// Reaches a device library.
#pragma once
#include <SDL2/SDL.h>

#include <vector>

#include "gfx/surface.h"
