// Closes the ring through its own source.
#include "input/ring.h"
