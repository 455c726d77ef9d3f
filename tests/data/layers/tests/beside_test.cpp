#include "support/here.h"
