#include "store/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "gfx/file_io.h"

namespace knl::store {
namespace {

std::string FolderOf(const std::string& file) {
  const std::size_t slash = file.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : file.substr(0, slash);
}

bool WriteAll(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool Fail(const std::string& file, const char* what, int code, std::string* error) {
  if (error) *error = file + ": " + what + " (" + SystemReason(code ? code : EIO) + ")";
  return false;
}

}  // namespace

bool MakeFolders(const std::string& folder, std::string* error) {
  if (folder.empty()) {
    if (error) *error = "no folder to keep files in (HOME is not set)";
    return false;
  }
  for (std::size_t at = 1; at <= folder.size(); ++at) {
    if (at != folder.size() && folder[at] != '/') continue;
    const std::string part = folder.substr(0, at);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
      return Fail(part, "cannot be made", errno, error);
  }
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return Fail(folder, "is not a folder", ENOTDIR, error);
  }
  return true;
}

bool WriteFileAtomically(const std::string& file, const std::vector<std::uint8_t>& bytes,
                         std::string* error) {
  if (!MakeFolders(FolderOf(file), error)) return false;
  std::string temp = file + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return Fail(file, "cannot be written", errno, error);
  const bool written = WriteAll(fd, bytes) && ::fsync(fd) == 0;
  const int code = errno;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || ::rename(temp.c_str(), file.c_str()) != 0) {
    const int reason = written && closed ? errno : code;
    ::unlink(temp.c_str());
    return Fail(file, "cannot be written", reason, error);
  }
  // The rename itself reaches the disk only with its folder.
  const int dir = ::open(FolderOf(file).c_str(), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

ReadResult ReadFileBounded(const std::string& file, std::size_t max_bytes, std::vector<std::uint8_t>* bytes,
                           std::string* error) {
  bytes->clear();
  // O_NONBLOCK: a FIFO put in the file's place must not hang the game.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return ReadResult::Missing;
    Fail(file, "cannot be read", errno, error);
    return ReadResult::Failed;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    if (error) *error = file + ": cannot be read (not a regular file)";
    return ReadResult::Failed;
  }
  std::uint8_t chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int code = errno;
      ::close(fd);
      bytes->clear();
      Fail(file, "cannot be read", code, error);
      return ReadResult::Failed;
    }
    if (n == 0) break;
    if (bytes->size() + static_cast<std::size_t>(n) > max_bytes) {
      ::close(fd);
      bytes->clear();
      if (error) *error = file + ": too large (over " + std::to_string(max_bytes) + " bytes)";
      return ReadResult::TooLarge;
    }
    bytes->insert(bytes->end(), chunk, chunk + n);
  }
  ::close(fd);
  return ReadResult::Read;
}

}  // namespace knl::store
