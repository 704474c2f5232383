// The settings and their file, dxinfo.dat (beside the program in a portable copy, else in the
// user's data folder): three lines holding `moderatespeed`, `reloadtime` and `armoursetting`,
// each ending in CR LF, and an optional fourth, the sound switch (0 ON, 1 OFF). A file of three
// lines means sound ON.
#pragma once

#include <string>

namespace veltrach {

std::string SettingsPath();

// Fills the settings from the file. A missing file starts with the options window's design
// values (ON, 300, 20) and says so on standard error. Only a regular file of a few kilobytes is
// read. A file that cannot be used (not a regular file, too large, fewer than three numbers, a
// value outside 0..255, 1..32767, 1..32767) shows a message naming the file, the line and the
// problem, and ends the program with status 1; the file is left as it is.
void ReadSettings();

// Writes the settings to the file through a temporary file of its own, created beside it, synced
// and renamed over the old one, so the file is always either the old one or the new one, whole,
// and keeps its mode. A file that is a link is saved where the link points, and the link stays.
// A read-only file is not replaced. A failure shows the reason and the game goes on with the
// settings in memory. Returns whether the file was written.
bool WriteSettings();

// The parse on its own, for the reader and its tests: the values, or the problem found.
struct ParsedSettings {
  bool ok = false;
  int moderatespeed = 0;
  int reloadtime = 0;
  int armoursetting = 0;
  bool has_sound = false;  // the optional fourth line: absent means sound ON
  int soundsetting = 0;
  int line = 0;         // where the problem is, 1-based
  std::string problem;  // what is wrong, for the message
};
ParsedSettings ParseSettings(const std::string& text);
// The file's content for the given values.
std::string FormatSettings(int moderatespeed, int reloadtime, int armoursetting);
// The same with the fourth line, the sound switch (0 ON, 1 OFF).
std::string FormatSettings(int moderatespeed, int reloadtime, int armoursetting, int soundsetting);

}  // namespace veltrach
