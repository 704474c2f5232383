#include "toolkit/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace tk {

FileRead ReadSmallFile(const std::string& path, size_t max_bytes, std::string& bytes) {
  FileRead result;
  bytes.clear();
  auto refuse = [&](FileRead::Status status, std::string why) {
    result.status = status;
    result.why = std::move(why);
    bytes.clear();
    return result;
  };
  // Non-blocking, so that a named pipe or a device in its place cannot hold the game up.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    struct stat link;
    if (error == ENOENT && ::lstat(path.c_str(), &link) != 0 && errno == ENOENT) {
      return refuse(FileRead::Missing, "does not exist");
    }
    if (error == ENOENT) {
      return refuse(FileRead::Refused, "is a symbolic link to a file that does not exist");
    }
    const auto status =
        error == ENOTDIR || error == ENAMETOOLONG ? FileRead::Unreachable : FileRead::Refused;
    return refuse(status, std::string("cannot be opened (") + std::strerror(error) + ")");
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    return refuse(FileRead::Refused,
                  std::string("cannot be examined (") + std::strerror(errno) + ")");
  }
  if (S_ISDIR(st.st_mode)) return refuse(FileRead::Refused, "is a directory");
  if (!S_ISREG(st.st_mode)) {
    return refuse(FileRead::Refused,
                  S_ISFIFO(st.st_mode) ? "is not a regular file (it is a named pipe)"
                  : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)
                      ? "is not a regular file (it is a device)"
                  : S_ISSOCK(st.st_mode) ? "is not a regular file (it is a socket)"
                                         : "is not a regular file");
  }
  const std::string limit = "is larger than " + std::to_string(max_bytes) + " bytes";
  if (static_cast<uint64_t>(st.st_size) > max_bytes) {
    result.too_large = true;
    return refuse(FileRead::Refused, limit + " (" + std::to_string(st.st_size) + " bytes)");
  }
  // Room for what fstat said and one byte more, which tells a file that grew since from one that
  // did not; a growing file gets more room up to one byte past the limit.
  bytes.resize(static_cast<size_t>(st.st_size) + 1);
  size_t got = 0;
  for (;;) {
    if (got == bytes.size()) {
      if (bytes.size() > max_bytes) break;
      bytes.resize(std::min(bytes.size() * 2, max_bytes + 1));
    }
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return refuse(FileRead::Refused,
                    std::string("cannot be read (") + std::strerror(errno) + ")");
    }
    got += static_cast<size_t>(n);
  }
  if (got > max_bytes) {
    result.too_large = true;
    return refuse(FileRead::Refused, limit);
  }
  bytes.resize(got);
  return result;
}

}  // namespace tk
