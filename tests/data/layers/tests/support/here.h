// Beside its includer, as the tests do.
#pragma once
