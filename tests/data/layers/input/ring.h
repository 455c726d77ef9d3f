// One of three concepts that include each other in a ring.
#pragma once
#include "input/hold.h"
