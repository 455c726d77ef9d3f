// Climbs to the window.
#pragma once
#include "app/window.h"
