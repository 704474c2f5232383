/*
 * Reads small untrusted files, writes files through a synced temporary file renamed over the
 * target, lists a folder's regular files by suffix and makes time-sorted names. ReadSmallFile
 * checks kind and size through the open descriptor, not the path, then reads to end of file.
 * WriteFileAtomically runs its steps in a fixed order, each only while `failure` is empty, asking
 * the write_fault hook before each.
 */
#include "toolkit/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace tk {

namespace {

// An error code of 0 is reported as EIO, so a failure never reads with the text for no error.
std::string Reason(int error) {
  return std::strerror(error != 0 ? error : EIO);
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

}  // namespace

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
    // ENOENT from open means either nothing is there or a link points to nothing; lstat, which
    // does not follow the link, tells them apart.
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
  // Checked against fstat before reading: with a limit of 4096, a file of 8388608 bytes is refused
  // without reading it.
  if (static_cast<uint64_t>(st.st_size) > max_bytes) {
    result.too_large = true;
    return refuse(FileRead::Refused, limit + " (" + std::to_string(st.st_size) + " bytes)");
  }
  // Room for what fstat said and one byte more, which tells a file that grew since from one that
  // did not; a growing file gets more room up to one byte past the limit.
  bytes.resize(static_cast<size_t>(st.st_size) + 1);
  size_t got = 0;
  for (;;) {
    // When the buffer is full, the loop stops once it holds more than the limit; otherwise the
    // buffer doubles, capped at limit + 1. With max 100 and fstat saying 10, the sizes go 11, 22,
    // 44, 88, 101, and filling 101 stops the loop.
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

std::function<bool(WriteStep step, int write_index)> write_fault;

bool WriteFileAtomically(const std::string& path, const std::string& bytes, int mode,
                         std::string& failure) {
  failure.clear();
  const std::string folder = FolderOf(path);
  int writes = 0;
  // The counter advances only for Write steps, so write_index counts write calls from 0; other
  // steps pass 0.
  auto fault = [&](WriteStep step) {
    return write_fault && write_fault(step, step == WriteStep::Write ? writes++ : 0);
  };
  auto fail = [&](const std::string& what, int error) { failure = Reason(error) + ", " + what; };
  // A name of our own, created afresh: O_EXCL never opens a file (or a link) that is there.
  std::string temp = path + ".new." + std::to_string(::getpid()) + ".XXXXXX";
  int fd = -1;
  if (fault(WriteStep::Open)) {
    fail("creating a temporary file in " + folder, EIO);
  } else if ((fd = ::mkostemp(temp.data(), O_CLOEXEC)) < 0) {
    fail("creating a temporary file in " + folder, errno);
  }
  size_t done = 0;
  while (failure.empty() && done < bytes.size()) {
    if (fault(WriteStep::Write)) {
      fail("writing " + temp, EIO);
      break;
    }
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes makes no progress and is reported as ENOSPC rather than looping forever.
    if (n <= 0) {
      fail("writing " + temp, n < 0 ? errno : ENOSPC);
    } else {
      done += static_cast<size_t>(n);
    }
  }
  // mkostemp creates the file with mode 0600; the final mode is set before the rename so the file
  // never appears at `path` with another.
  if (failure.empty() && ::fchmod(fd, static_cast<mode_t>(mode)) != 0) {
    fail("setting the mode of " + temp, errno);
  }
  // Synced before the rename, so the new name never points at data not yet on disk.
  if (failure.empty()) {
    if (fault(WriteStep::Flush)) {
      fail("flushing " + temp, EIO);
    } else if (::fsync(fd) != 0) {
      fail("flushing " + temp, errno);
    }
  }
  if (fd >= 0) {
    const int closed = ::close(fd);
    // errno is saved right after close, before the fault hook can change it; the file is closed
    // even after an earlier failure.
    const int error = errno;
    if (failure.empty() && (fault(WriteStep::Close) || closed != 0)) {
      fail("closing " + temp, closed != 0 ? error : EIO);
    }
  }
  if (failure.empty()) {
    if (fault(WriteStep::Rename)) {
      fail("replacing " + path, EIO);
    } else if (std::rename(temp.c_str(), path.c_str()) != 0) {
      fail("replacing " + path, errno);
    }
  }
  if (!failure.empty()) {
    // fd is still set after closing, so it tells whether the temporary file was ever created.
    if (fd >= 0) ::unlink(temp.c_str());
    return false;
  }
  // The rename itself lasts through a power cut only once the folder is on disk too.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

std::vector<std::string> FilesEndingIn(const std::string& folder, const std::string& suffix) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    // A name must be longer than the suffix, so a file named just the suffix is skipped; `folder`
    // must end in '/' for the path to join.
    if (name.size() <= suffix.size() ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
      continue;
    }
    struct stat st;
    const std::string path = folder + name;
    // lstat does not follow links, so a symbolic link is left out even when it points to a regular
    // file.
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

std::string TimestampForName() {
  using std::chrono::system_clock;
  const auto now = system_clock::now();
  const std::time_t seconds = system_clock::to_time_t(now);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) % 1000;
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  char name[64];
  // tm_year counts from 1900 and tm_mon from 0, hence the additions; ms is the remainder past the
  // whole second.
  std::snprintf(name, sizeof name, "%04d%02d%02d-%02d%02d%02d-%03d", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<int>(ms.count()));
  return name;
}

}  // namespace tk
