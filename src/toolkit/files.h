// Reading and writing the game's own files safely: only a regular file of a bounded size is
// read, and a file is written beside its final name, synced and renamed over it, so it is always
// either the old file or the new one, whole.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tk {

enum class FileRead { Read, Missing, Refused };

// Reads `path` into `bytes`. Only a regular file (symbolic links followed) of at most `limit`
// bytes is read, without ever blocking on a named pipe or a device; otherwise `why` says what
// the path is instead ("is a directory", "is not a regular file (it is a named pipe)", ...).
FileRead ReadRegularFile(const std::string& path, size_t limit, std::string& bytes,
                         std::string& why);

// Writes `bytes` to `path` through a temporary file of its own beside it (created afresh, never
// a file or link that is there), synced and renamed over `path`, then syncs the folder. Returns
// false with the reason (naming the file and the system's reason) when any step fails; the
// temporary file is then removed and `path` is as it was.
bool WriteFileAtomically(const std::string& path, const std::string& bytes, int mode,
                         std::string& failure);

// The names of the regular files in `folder` that end in `suffix`, sorted; none when the folder
// cannot be read.
std::vector<std::string> FilesEndingIn(const std::string& folder, const std::string& suffix);

// The wall clock as a name that sorts by time: "YYYYMMDD-HHMMSS-mmm", in UTC.
std::string TimestampForName();

}  // namespace tk
