// Files written whole or not at all: the bytes go to a new file beside the
// target, reach the disk, and only then take the target's name, so a crash
// or a full disk never leaves half a file where the old one stood.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace knl::store {

// Makes `folder` and any missing parents (mode 0700 for new ones).
bool MakeFolders(const std::string& folder, std::string* error);

// Writes `bytes` as `file`, replacing it atomically; makes its folder first.
// On failure the old file is untouched and *error reads
// "FILE: cannot be written (reason)".
bool WriteFileAtomically(const std::string& file, const std::vector<std::uint8_t>& bytes, std::string* error);

enum class ReadResult { Read, Missing, TooLarge, Failed };

// Reads a regular file of at most `max_bytes`. Missing when there is no such
// file; TooLarge (nothing read past the bound) and Failed come with *error,
// one line naming the file.
ReadResult ReadFileBounded(const std::string& file, std::size_t max_bytes, std::vector<std::uint8_t>* bytes,
                           std::string* error);

}  // namespace knl::store
