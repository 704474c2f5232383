#include "toolkit/folders.h"

#include <cerrno>
#include <filesystem>
#include <stdexcept>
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

bool IsFile(const std::string& path) {
  std::error_code ignored;
  return fs::is_regular_file(path, ignored);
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
  if (IsFile(beside) || user_folder.empty()) return beside;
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

bool CreateFolderFor(const std::string& path) {
  const fs::path folder = fs::path(path).parent_path();
  if (folder.empty()) return true;
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) {
    errno = error.value();
    return false;
  }
  return true;
}

}  // namespace tk
