/*
 * Writes a byte vector out as one file and turns errno values into short phrases that fit inside a
 * longer message.
 */
#include "gfx/file_io.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace knl {

std::string SystemReason(int code) {
  if (code == EACCES || code == EPERM) return "permission denied";
  std::string text = std::strerror(code);
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

bool WriteWholeFile(const std::string& file, const std::vector<std::uint8_t>& bytes, std::string* error) {
  // Cleared so that an older error is not reported; if it stays zero, the message uses EIO.
  errno = 0;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (out) out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a late write error still reaches the check below.
  if (out) out.close();
  if (!out) {
    if (error) *error = file + ": cannot be written (" + SystemReason(errno ? errno : EIO) + ")";
    return false;
  }
  return true;
}

}  // namespace knl
