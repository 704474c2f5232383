// The game's own files. Those it is given (settings, pictures, sounds, replays) are read without
// trusting them: only a regular file, only up to a size, and never waiting on a pipe or a device
// in its place. Those it writes are written beside their final name, synced and renamed over it,
// so a file is always either the old one or the new one, whole.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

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

// Writes `bytes` to `path` through a temporary file of its own beside it (created afresh, never
// a file or link that is there), with `mode`, synced and renamed over `path`, then syncs the
// folder. Returns false with the reason when any step fails, the system's reason first and then
// what was being done ("No space left on device, writing /home/…"), so that a long path never
// pushes the reason out of sight; the temporary file is then removed and `path` is as it was.
bool WriteFileAtomically(const std::string& path, const std::string& bytes, int mode,
                         std::string& failure);

// The steps of such a write, where a test may make it fail: when set, the hook is asked before
// each step (and before each write call, counted from 0); true makes that step fail.
enum class WriteStep { Open, Write, Flush, Close, Rename };
extern std::function<bool(WriteStep step, int write_index)> write_fault;

// The names of the regular files in `folder` that end in `suffix`, sorted; none when the folder
// cannot be read.
std::vector<std::string> FilesEndingIn(const std::string& folder, const std::string& suffix);

// The wall clock as a name that sorts by time: "YYYYMMDD-HHMMSS-mmm", in UTC.
std::string TimestampForName();

}  // namespace tk
