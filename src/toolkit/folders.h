// Where the game finds its pictures and keeps its settings. A copy that runs from its own folder
// (the build folder, an unpacked portable folder) keeps everything beside the program; an
// installed copy reads its data from ../share/veltrach/ beside bin/ and keeps each user's
// settings in that user's data folder, never in the install tree.
#pragma once

#include <string>
#include <vector>

namespace tk {

// The settings file's name; replays are kept in a replays folder beside it.
constexpr const char* kSettingsFileName = "dxinfo.dat";

// The result of looking for the game's data: the folder holding pics/ (trailing slash), or
// empty when none does; `looked` lists the folders tried, in order, for the message.
struct DataFolderSearch {
  std::string folder;
  std::vector<std::string> looked;
};

// Looks beside the program first, then in ../share/veltrach/ relative to it, so an installed
// tree moved to another prefix still runs. `program_folder` ends in '/'.
DataFolderSearch FindDataFolder(const std::string& program_folder);

// The game's folder under the user's data folder, by the XDG rules: $XDG_DATA_HOME/veltrach/
// when that is an absolute path, else <home>/.local/share/veltrach/. Empty when neither is known.
// Either argument may be null.
std::string UserDataFolderFor(const char* xdg_data_home, const char* home);

// A settings file beside the program is used as it is (portable mode), and so is anything else
// by its name there, for the reader to refuse; otherwise the file lives in the user's folder.
// Both folders end in '/'.
std::string ChooseSettingsPath(const std::string& program_folder, const std::string& user_folder,
                               const std::string& name);

// The running program's data folder. Throws std::runtime_error naming the places looked at.
std::string DataFolder();

// The running program's settings file of that name.
std::string SettingsFile(const std::string& name);

// Why no file can ever be at `path`: a folder on the way is a file ("/a/b is a file, not a
// folder"), or a name in it or the whole path is longer than the system allows. Empty when
// nothing on the way stands against it.
std::string WhyNoFileCanBeAt(const std::string& path);

// Creates the folder `path` is to be written in, with its parents; a folder that is already there
// is fine. Returns false with the cause in `why` ("Permission denied", naming the folder that
// could not be made, or what WhyNoFileCanBeAt says).
bool CreateFolderFor(const std::string& path, std::string& why);

}  // namespace tk
