#include "frontend/settings.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>

#include "battle/game.h"
#include "toolkit/files.h"
#include "toolkit/folders.h"
#include "toolkit/text.h"
#include "toolkit/toolkit.h"

namespace veltrach {

namespace {

struct Range {
  const char* name;  // as the options window names it
  long low;
  long high;
  const char* unit;
};
// Moderate Game Speed is a byte (1 is OFF, anything else ON). A reload time of 0 would stop the
// reload timers and an armour of 0 or less would leave tanks that nothing can destroy, so both
// start at 1; neither may pass the 16 bits they are kept in. The Sound switch, a later fourth
// line that older files lack, is 0 (ON) or 1 (OFF).
constexpr Range kRanges[4] = {
    {"Moderate Game Speed", 0, 255, "; 0 is ON, 1 is OFF"},
    {"Reload Time", 1, std::numeric_limits<int16_t>::max(), " milliseconds"},
    {"Armour", 1, std::numeric_limits<int16_t>::max(), ""},
    {"Sound", 0, 1, "; 0 is ON, 1 is OFF"}};

// Whether the file read at start had the fourth line; Save then keeps it even for ON.
bool file_has_sound_line = false;

// Three short lines; anything much larger is not a settings file, and reading it all (or, from a
// device, forever) would only delay the message.
constexpr size_t kMaxSettingsBytes = 4096;

std::string Trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  const auto last = s.find_last_not_of(" \t");
  return s.substr(first, last - first + 1);
}

// An item as it may be quoted in a message: short, and with anything unprintable spelled out.
std::string Quotable(const std::string& item) {
  return tk::Printable(item, 24);
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}
std::string NameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// [[noreturn]] once the message is out: a settings file the game cannot use ends the run.
[[noreturn]] void RefuseSettingsFile(const std::string& message) {
  std::cerr << "veltrach: " << message << "\n";
  tk::MsgBox(message, "Veltrach");
  tk::End(1);
}

// Temporary files of a save are named <file>.new.<process id>.<random>. One whose process is gone
// was left by a crash; the fixed name <file>.new is what earlier versions used.
bool IsLeftover(const std::string& entry, const std::string& base) {
  const std::string prefix = base + ".new";
  if (entry.compare(0, prefix.size(), prefix) != 0) return false;
  if (entry.size() == prefix.size()) return true;
  if (entry[prefix.size()] != '.') return false;
  const char* digits = entry.c_str() + prefix.size() + 1;
  char* end = nullptr;
  const long pid = std::strtol(digits, &end, 10);
  if (end == digits || *end != '.' || pid <= 0) return false;
  // Another copy of the game still saving keeps its file.
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

void RemoveLeftovers(const std::string& folder, const std::string& base) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (!IsLeftover(name, base)) continue;
    // Only plain files: a link by that name is not ours to remove, nor what it points at.
    struct stat st;
    if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(st.st_mode)) {
      ::unlinkat(::dirfd(dir), name.c_str(), 0);
    }
  }
  ::closedir(dir);
}

// Where a save goes: the settings file, or the file it names when it is a link, so that the link
// stays and the file it points at (in a synced or shared folder, say) is the one that changes.
std::string SaveTarget(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char* target = ::realpath(path.c_str(), nullptr);
  if (target == nullptr) return path;
  std::string resolved = target;
  std::free(target);
  return resolved;
}

mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

std::string SettingsPath() {
  return tk::SettingsFile(tk::kSettingsFileName);
}

ParsedSettings ParseSettings(const std::string& text) {
  ParsedSettings out;
  // Items are separated by line ends (CR LF, LF or CR alone) or commas; blank lines carry no
  // item. A byte-order mark that an editor put in front is no part of the first item.
  int values[4] = {0, 0, 0, 0};
  int found = 0;
  int line = 1;
  std::string item;
  auto take = [&](int item_line) -> bool {
    const std::string t = Trim(item);
    item.clear();
    if (t.empty()) return true;
    out.line = item_line;
    if (found == 4) {
      // Save writes four lines at most, so anything after them would be lost at the next one.
      out.problem = "\"" + Quotable(t) +
                    "\" is a fifth number; the file holds four at most (the last is the Sound)";
      return false;
    }
    const Range& range = kRanges[found];
    size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
    bool digits = i < t.size();
    for (size_t k = i; k < t.size(); ++k) digits = digits && t[k] >= '0' && t[k] <= '9';
    if (!digits) {
      out.problem =
          "\"" + Quotable(t) + "\" is not a whole number (expected the " + range.name + ")";
      return false;
    }
    errno = 0;
    const long v = std::strtol(t.c_str(), nullptr, 10);
    if (errno == ERANGE || v < range.low || v > range.high) {
      out.problem = Quotable(t) + " is out of range for the " + std::string(range.name) + " (" +
                    std::to_string(range.low) + " to " + std::to_string(range.high) + range.unit +
                    ")";
      return false;
    }
    values[found++] = static_cast<int>(v);
    return true;
  };
  size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  for (size_t k = start; k < text.size(); ++k) {
    const char c = text[k];
    if (c == '\n' || c == '\r' || c == ',') {
      if (!take(line)) return out;
      if (c == '\r' && k + 1 < text.size() && text[k + 1] == '\n') ++k;
      if (c != ',') ++line;
    } else {
      item.push_back(c);
    }
  }
  if (!take(line)) return out;
  if (found < 3) {
    out.line = line;
    out.problem = "it holds " + std::to_string(found) + " of the 3 numbers it needs (missing the " +
                  kRanges[found].name + ")";
    return out;
  }
  out.ok = true;
  out.line = 0;
  out.moderatespeed = values[0];
  out.reloadtime = values[1];
  out.armoursetting = values[2];
  out.has_sound = found == 4;
  out.soundsetting = values[3];
  return out;
}

std::string FormatSettings(int moderatespeed, int reloadtime, int armoursetting) {
  return std::to_string(moderatespeed) + "\r\n" + std::to_string(reloadtime) + "\r\n" +
         std::to_string(armoursetting) + "\r\n";
}

std::string FormatSettings(int moderatespeed, int reloadtime, int armoursetting, int soundsetting) {
  return FormatSettings(moderatespeed, reloadtime, armoursetting) + std::to_string(soundsetting) +
         "\r\n";
}

void ReadSettings() {
  const std::string path = SettingsPath();
  file_has_sound_line = false;
  options.soundsetting = 0;
  std::string text;
  const tk::FileRead read = tk::ReadSmallFile(path, kMaxSettingsBytes, text);
  auto start_with_defaults = [] {
    options.moderatespeed = 0;
    game.reloadtime = 300;
    game.armoursetting = 20;
  };
  switch (read.status) {
    case tk::FileRead::Missing:
      std::cerr << "veltrach: no settings file at " << path
                << "; starting with Moderate Game Speed ON, Reload Time 300, Armour 20 (Save in "
                   "Options creates the file)\n";
      start_with_defaults();
      return;
    case tk::FileRead::Unreachable: {
      // The user's data folder is misplaced (XDG_DATA_HOME names a file, or a name too long):
      // nothing there to read, so the game plays with the design values, and Save says why it
      // cannot keep them. The reason comes before the path, which may be long.
      const std::string why = tk::WhyNoFileCanBeAt(path);
      std::cerr << "veltrach: starting with Moderate Game Speed ON, Reload Time 300, Armour 20; "
                   "Save cannot keep settings, as "
                << (why.empty() ? read.why : why) << ": " << path << "\n";
      start_with_defaults();
      return;
    }
    case tk::FileRead::Refused:
      RefuseSettingsFile("The settings file " + path + " cannot be used: it " + read.why +
                         (read.too_large ? "; a settings file holds three short lines" : "") +
                         ". Delete or replace it and start again.");
    case tk::FileRead::Read:
      break;
  }
  const ParsedSettings parsed = ParseSettings(text);
  if (!parsed.ok) {
    RefuseSettingsFile("The settings file " + path + " cannot be used: line " +
                       std::to_string(parsed.line) + ": " + parsed.problem +
                       ". Correct or delete the file and start again.");
  }
  options.moderatespeed = static_cast<uint8_t>(parsed.moderatespeed);
  game.reloadtime = static_cast<int16_t>(parsed.reloadtime);
  game.armoursetting = static_cast<int16_t>(parsed.armoursetting);
  options.soundsetting = static_cast<uint8_t>(parsed.soundsetting);
  file_has_sound_line = parsed.has_sound;
}

bool WriteSettings() {
  const std::string path = SaveTarget(SettingsPath());
  const std::string folder = FolderOf(path);
  // Three lines say sound ON, and older copies of the game read only those three.
  const bool sound_line = options.soundsetting != 0 || file_has_sound_line;
  const std::string text =
      sound_line ? FormatSettings(options.moderatespeed, game.reloadtime, game.armoursetting,
                                  options.soundsetting)
                 : FormatSettings(options.moderatespeed, game.reloadtime, game.armoursetting);
  auto refuse = [](const std::string& message) {
    std::cerr << "veltrach: " << message << "\n";
    tk::MsgBox(message, "Veltrach");
    return false;
  };

  // The file keeps its mode; one the player made read-only is left as it is.
  mode_t mode = NewFileMode();
  struct stat old;
  if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    if ((old.st_mode & 0222) == 0) {
      return refuse("The settings file " + path +
                    " is read-only; not saved. The settings stay in force until the game ends.");
    }
    mode = old.st_mode & 07777;
  }
  // The first save of a user's settings makes their folder, and a folder that cannot be made is
  // the cause to name, not the file that then cannot be created in it.
  std::string no_folder;
  if (!tk::CreateFolderFor(path, no_folder)) {
    return refuse("The settings were not saved: " + no_folder + " (for " + path +
                  "). They stay in force until the game ends.");
  }
  RemoveLeftovers(folder, NameOf(path));

  std::string failure;
  if (!tk::WriteFileAtomically(path, text, static_cast<int>(mode), failure)) {
    return refuse("The settings were not saved: " + failure +
                  ". They stay in force until the game ends.");
  }
  file_has_sound_line = sound_line;
  return true;
}

}  // namespace veltrach
