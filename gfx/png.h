// Portable Network Graphics (PNG) files: writing a surface as 8-bit RGB.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gfx/surface.h"

namespace knl {

// Encodes a surface as an 8-bit RGB PNG without interlacing.
std::vector<std::uint8_t> EncodePng(const Surface& surface);

// Writes EncodePng's bytes to the file. On failure *error names the file and
// what went wrong, for example "frame.png: cannot be written (permission denied)".
bool SavePngFile(const Surface& surface, const std::string& file, std::string* error);

}  // namespace knl
