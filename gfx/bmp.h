// Windows bitmap (BMP) files: reading any common variant into a surface and
// writing 24-bit files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gfx/surface.h"

namespace knl {

// Largest width or height accepted, so a hostile header cannot make the
// program allocate without bound.
inline constexpr int kMaxBitmapSide = 8192;

// Largest file LoadBitmapFile reads: the biggest image at 32 bits per pixel
// plus room for headers, palette and an embedded colour profile.
inline constexpr std::uint64_t kMaxBitmapFileBytes =
    static_cast<std::uint64_t>(kMaxBitmapSide) * kMaxBitmapSide * 4 + (1u << 20);

// Decodes a BMP held in memory into the surface, which takes its size. On
// failure returns false, leaves the surface as it was and puts a short reason
// ("truncated pixel data", "unknown compression 7", ...) into *error.
bool DecodeBitmap(const std::uint8_t* data, std::size_t size, Surface& surface, std::string* error);

// Loads a BMP file into the surface. On failure *error names the file and
// what is wrong with it, for example "KNLumdra.bmp: file not found".
bool LoadBitmapFile(Surface& surface, const std::string& file, std::string* error);

// Encodes a surface as a 24-bit bottom-up BMP.
std::vector<std::uint8_t> EncodeBitmap24(const Surface& surface);
bool SaveBitmapFile(const Surface& surface, const std::string& file, std::string* error);

}  // namespace knl
