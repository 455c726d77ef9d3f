// Small helpers shared by the tests.
#pragma once
