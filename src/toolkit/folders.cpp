#include "toolkit/folders.h"

#include <limits.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "toolkit/platform.h"

namespace tk {

namespace fs = std::filesystem;

namespace {

std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

bool IsFolder(const std::string& path) {
  std::error_code ignored;
  return fs::is_directory(path, ignored);
}

// Anything by that name, a link to nothing included.
bool IsThere(const std::string& path) {
  std::error_code ignored;
  return fs::exists(fs::symlink_status(path, ignored));
}

}  // namespace

DataFolderSearch FindDataFolder(const std::string& program_folder) {
  DataFolderSearch search;
  const std::string beside = WithSlash(program_folder);
  // Written without the "..", so that the message names the folder a person would look in.
  const std::string installed =
      WithSlash((fs::path(beside) / ".." / "share" / "veltrach").lexically_normal().string());
  for (const std::string& candidate : {beside, installed}) {
    search.looked.push_back(candidate);
    if (IsFolder(candidate + "pics")) {
      search.folder = candidate;
      break;
    }
  }
  return search;
}

std::string UserDataFolderFor(const char* xdg_data_home, const char* home) {
  // A relative XDG_DATA_HOME is invalid by the XDG rules and is ignored, as other programs do.
  if (xdg_data_home != nullptr && xdg_data_home[0] == '/') {
    return WithSlash(xdg_data_home) + "veltrach/";
  }
  if (home != nullptr && home[0] != '\0') return WithSlash(home) + ".local/share/veltrach/";
  return "";
}

std::string ChooseSettingsPath(const std::string& program_folder, const std::string& user_folder,
                               const std::string& name) {
  const std::string beside = WithSlash(program_folder) + name;
  // Whatever is there was put there for this copy: a folder, a pipe or a link to a device is
  // refused by the reader, naming it, rather than passed over for another file.
  if (IsThere(beside) || user_folder.empty()) return beside;
  return WithSlash(user_folder) + name;
}

std::string DataFolder() {
  const DataFolderSearch search = FindDataFolder(platform::ProgramFolder());
  if (search.folder.empty()) {
    std::string places;
    for (const std::string& place : search.looked) {
      places += (places.empty() ? "" : " or in ") + place;
    }
    throw std::runtime_error("the game's pictures (a pics folder) are not in " + places);
  }
  return search.folder;
}

std::string SettingsFile(const std::string& name) {
  return ChooseSettingsPath(platform::ProgramFolder(), platform::UserDataFolder(), name);
}

std::string WhyNoFileCanBeAt(const std::string& path) {
  if (path.size() >= PATH_MAX) {
    return "the path is " + std::to_string(path.size()) +
           " characters long, longer than the system allows (" + std::to_string(PATH_MAX - 1) + ")";
  }
  size_t start = 0;
  for (;;) {
    const size_t slash = path.find('/', start);
    const size_t end = slash == std::string::npos ? path.size() : slash;
    if (end - start > NAME_MAX) {
      return "a name in the path is " + std::to_string(end - start) +
             " characters long, longer than the system allows (" + std::to_string(NAME_MAX) + ")";
    }
    if (slash == std::string::npos) return "";
    struct stat st;
    const std::string folder = path.substr(0, slash);
    if (!folder.empty() && ::stat(folder.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
      return folder + " is a file, not a folder";
    }
    start = slash + 1;
  }
}

bool CreateFolderFor(const std::string& path, std::string& why) {
  const size_t last = path.rfind('/');
  if (last == std::string::npos || last == 0) return true;
  why = WhyNoFileCanBeAt(path);
  if (!why.empty()) return false;
  // Each folder on the way in turn, so that the one that cannot be made is the one named, with
  // the system's own reason.
  for (size_t slash = path.find('/', 1); slash != std::string::npos && slash <= last;
       slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (::mkdir(folder.c_str(), 0777) == 0 || errno == EEXIST) continue;
    why = std::string(std::strerror(errno)) + ", making the folder " + folder;
    return false;
  }
  return true;
}

}  // namespace tk
