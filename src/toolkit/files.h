// Reading the small files the game is given (settings, pictures, sounds) without trusting them:
// only a regular file, only up to a size, and never waiting on a pipe or a device in its place.
#pragma once

#include <cstddef>
#include <string>

namespace tk {

struct FileRead {
  enum Status {
    Read,
    Missing,      // nothing by that name (a link to nothing is Refused)
    Unreachable,  // no file can be at that path: a folder on the way is a file, or a name is
                  // longer than the system allows
    Refused,      // something is there that is not to be read: see `why`
  };
  Status status = Read;
  // What is wrong, to follow the path in a message: "is a directory", "is not a regular file (it
  // is a named pipe)", "is larger than 4096 bytes (8388608 bytes)", "cannot be opened
  // (Permission denied)"...
  std::string why;
  bool too_large = false;
};

// Reads the file at `path` into `bytes` (symbolic links followed) when it is a regular file of at
// most `max_bytes`.
FileRead ReadSmallFile(const std::string& path, size_t max_bytes, std::string& bytes);

}  // namespace tk
