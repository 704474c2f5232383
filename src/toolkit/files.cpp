#include "toolkit/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace tk {

namespace {

std::string Reason(int error) {
  return std::strerror(error != 0 ? error : EIO);
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

}  // namespace

FileRead ReadRegularFile(const std::string& path, size_t limit, std::string& bytes,
                         std::string& why) {
  bytes.clear();
  why.clear();
  // Non-blocking, so that a named pipe or a device in its place cannot hold the game up.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    struct stat link;
    if (error == ENOENT && ::lstat(path.c_str(), &link) != 0 && errno == ENOENT) {
      return FileRead::Missing;
    }
    why = error == ENOENT ? "is a symbolic link to a file that does not exist"
                          : "cannot be opened (" + Reason(error) + ")";
    return FileRead::Refused;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    why = "cannot be examined (" + Reason(errno) + ")";
  } else if (S_ISDIR(st.st_mode)) {
    why = "is a directory";
  } else if (!S_ISREG(st.st_mode)) {
    why = S_ISFIFO(st.st_mode) ? "is not a regular file (it is a named pipe)"
          : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "is not a regular file (it is a device)"
                                                       : "is not a regular file";
  } else if (static_cast<unsigned long long>(st.st_size) > limit) {
    why = "is larger than " + std::to_string(limit) + " bytes (" + std::to_string(st.st_size) +
          " bytes)";
  } else {
    // One byte more than allowed tells a file that grew since fstat from one that did not.
    bytes.assign(static_cast<size_t>(st.st_size) + 1, '\0');
    size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        why = "cannot be read (" + Reason(errno) + ")";
        break;
      }
      got += static_cast<size_t>(n);
      if (got == bytes.size() && got <= limit) bytes.resize(std::min(limit + 1, got * 2));
    }
    bytes.resize(got);
    if (why.empty() && got > limit) why = "is larger than " + std::to_string(limit) + " bytes";
  }
  ::close(fd);
  if (!why.empty()) bytes.clear();
  return why.empty() ? FileRead::Read : FileRead::Refused;
}

bool WriteFileAtomically(const std::string& path, const std::string& bytes, int mode,
                         std::string& failure) {
  failure.clear();
  const std::string folder = FolderOf(path);
  // A name of our own, created afresh: O_EXCL never opens a file (or a link) that is there.
  std::string temp = path + ".new." + std::to_string(::getpid()) + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    failure = "cannot create a temporary file in " + folder + ": " + Reason(errno);
    return false;
  }
  size_t done = 0;
  while (done < bytes.size() && failure.empty()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failure = "cannot write " + temp + ": " + Reason(n < 0 ? errno : ENOSPC);
    } else {
      done += static_cast<size_t>(n);
    }
  }
  if (failure.empty() && ::fchmod(fd, static_cast<mode_t>(mode)) != 0) {
    failure = "cannot set the mode of " + temp + ": " + Reason(errno);
  }
  if (failure.empty() && ::fsync(fd) != 0) failure = "cannot flush " + temp + ": " + Reason(errno);
  if (::close(fd) != 0 && failure.empty()) failure = "cannot close " + temp + ": " + Reason(errno);
  if (failure.empty() && std::rename(temp.c_str(), path.c_str()) != 0) {
    failure = "cannot replace " + path + ": " + Reason(errno);
  }
  if (!failure.empty()) {
    ::unlink(temp.c_str());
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
    if (name.size() <= suffix.size() ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
      continue;
    }
    struct stat st;
    const std::string path = folder + name;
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
  std::snprintf(name, sizeof name, "%04d%02d%02d-%02d%02d%02d-%03d", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<int>(ms.count()));
  return name;
}

}  // namespace tk
