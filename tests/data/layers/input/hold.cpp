#include "input/hold.h"

#include "input/route.h"
