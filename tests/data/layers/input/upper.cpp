// Stands on the ring without being in it.
#include "input/ring.h"
