// A folder in no floor.
#pragma once
