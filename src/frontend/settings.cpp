#include "frontend/settings.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>

#include "battle/state.h"
#include "toolkit/toolkit.h"

namespace veltrach {

std::function<bool(SaveStep, int)> settings_save_fault;

namespace {

struct Range {
  const char* name;
  long low;
  long high;
};
// moderatespeed is a byte; a timer interval cannot be negative; armour may be anything 16-bit.
// The sound switch, a later fourth line that older files lack, is 0 (ON) or 1 (OFF).
constexpr Range kRanges[4] = {
    {"moderatespeed", 0, 255},
    {"reload time", 0, std::numeric_limits<int16_t>::max()},
    {"armour", std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()},
    {"sound switch", 0, 1}};

// Whether the file read at start had the fourth line; Save then keeps it even for ON.
bool file_has_sound_line = false;

std::string Trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  const auto last = s.find_last_not_of(" \t");
  return s.substr(first, last - first + 1);
}

bool Fault(SaveStep step, int index = 0) {
  return settings_save_fault && settings_save_fault(step, index);
}

}  // namespace

std::string SettingsPath() {
  return tk::platform::ProgramFolder() + "dxinfo.dat";
}

ParsedSettings ParseSettings(const std::string& text) {
  ParsedSettings out;
  // Items are separated by line ends or commas; blank lines carry no item.
  int values[4] = {0, 0, 0, 0};
  int found = 0;
  int line = 1;
  std::string item;
  auto take = [&](int item_line) -> bool {
    const std::string t = Trim(item);
    item.clear();
    if (t.empty() || found == 4) return true;
    const Range& range = kRanges[found];
    size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
    bool digits = i < t.size();
    for (size_t k = i; k < t.size(); ++k) digits = digits && t[k] >= '0' && t[k] <= '9';
    out.line = item_line;
    if (!digits) {
      out.problem = "\"" + t + "\" is not a whole number (expected the " + range.name + ")";
      return false;
    }
    errno = 0;
    const long v = std::strtol(t.c_str(), nullptr, 10);
    if (errno == ERANGE || v < range.low || v > range.high) {
      out.problem = t + " is out of range for the " + std::string(range.name) + " (" +
                    std::to_string(range.low) + " to " + std::to_string(range.high) + ")";
      return false;
    }
    values[found++] = static_cast<int>(v);
    return true;
  };
  for (char c : text) {
    if (c == '\n' || c == ',') {
      if (!take(line)) return out;
      if (c == '\n') ++line;
    } else if (c != '\r') {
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
  game.soundsetting = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (errno == ENOENT) {
      std::cerr << "veltrach: no settings file at " << path
                << "; starting with Moderate Game Speed ON, reload time 300, armour 20 (Save in "
                   "Options creates the file)\n";
      game.moderatespeed = 0;
      game.reloadtime = 300;
      game.armoursetting = 20;
      return;
    }
    const std::string message =
        "Cannot read the settings file " + path + ": " + std::strerror(errno);
    std::cerr << "veltrach: " << message << "\n";
    tk::MsgBox(message, "Veltrach");
    tk::End(1);
  }
  std::stringstream text;
  text << in.rdbuf();
  const ParsedSettings parsed = ParseSettings(text.str());
  if (!parsed.ok) {
    const std::string message = "The settings file " + path + " cannot be used: line " +
                                std::to_string(parsed.line) + ": " + parsed.problem +
                                ". Correct or delete the file and start again.";
    std::cerr << "veltrach: " << message << "\n";
    tk::MsgBox(message, "Veltrach");
    tk::End(1);
  }
  game.moderatespeed = static_cast<uint8_t>(parsed.moderatespeed);
  game.reloadtime = static_cast<int16_t>(parsed.reloadtime);
  game.armoursetting = static_cast<int16_t>(parsed.armoursetting);
  game.soundsetting = static_cast<uint8_t>(parsed.soundsetting);
  file_has_sound_line = parsed.has_sound;
}

bool WriteSettings() {
  const std::string path = SettingsPath();
  const std::string temp = path + ".new";
  const std::string lines[4] = {
      std::to_string(game.moderatespeed) + "\r\n", std::to_string(game.reloadtime) + "\r\n",
      std::to_string(game.armoursetting) + "\r\n", std::to_string(game.soundsetting) + "\r\n"};
  // Three lines say sound ON, and older copies of the game read only those three.
  const int line_count = game.soundsetting != 0 || file_has_sound_line ? 4 : 3;
  std::string failure;
  int fd = -1;
  auto fail = [&](const std::string& what) {
    failure = what + ": " + std::strerror(errno != 0 ? errno : EIO);
  };

  errno = 0;
  if (Fault(SaveStep::Open) ||
      (fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)) < 0) {
    fail("cannot create " + temp);
  }
  for (int i = 0; i < line_count && failure.empty(); ++i) {
    const std::string& line = lines[i];
    errno = 0;
    if (Fault(SaveStep::Write, i) ||
        ::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
      fail("cannot write " + temp);
    }
  }
  if (failure.empty() && (Fault(SaveStep::Flush) || ::fsync(fd) != 0)) fail("cannot flush " + temp);
  if (fd >= 0) {
    errno = 0;
    const bool close_failed = ::close(fd) != 0 || Fault(SaveStep::Close);
    if (close_failed && failure.empty()) fail("cannot close " + temp);
  }
  if (failure.empty()) {
    errno = 0;
    if (Fault(SaveStep::Rename) || std::rename(temp.c_str(), path.c_str()) != 0) {
      fail("cannot replace " + path);
    }
  }
  if (failure.empty()) {
    file_has_sound_line = line_count == 4;
    return true;
  }

  std::remove(temp.c_str());
  const std::string message =
      "The settings were not saved (" + failure + "). They stay in force until the game ends.";
  std::cerr << "veltrach: " << message << "\n";
  tk::MsgBox(message, "Veltrach");
  return false;
}

}  // namespace veltrach
