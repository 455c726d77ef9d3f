// Whole-file output and the one-line wording of system errors, shared by the
// image writers and the sheet loader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace knl {

// "permission denied", "no such file or directory", ... for an errno value.
std::string SystemReason(int code);

// Writes the bytes as the whole file. On failure *error reads
// "FILE: cannot be written (reason)".
bool WriteWholeFile(const std::string& file, const std::vector<std::uint8_t>& bytes, std::string* error);

}  // namespace knl
