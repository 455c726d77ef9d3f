#include "tests/support/fixtures.h"
