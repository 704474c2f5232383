// The program's command line: a table of options (command_line.cpp), each with its help text, so
// that an option is added in one place and the usage lists it.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace veltrach {

// What the command line asked for.
struct CommandLine {
  bool help = false;
  bool version = false;
  std::string replay;      // a replay to show instead of the menu
  bool check = false;      // play the replay without a window and compare it with its recording
  bool host = false;       // open the online window hosting a game
  uint16_t host_port = 0;  // on this port (0: the usual one)
  std::string join;        // open the online window joining the host at "ADDRESS[:PORT]"
};

// Reads the arguments (without the program's name) into `command`. An argument no option takes,
// an option without the value it needs, an empty value, or a value given to one that takes none
// is refused with the reason in `error`, naming the argument.
bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& command,
                      std::string& error);

// The usage, one line per option, generated from the table.
std::string Usage();

// Handles the command line as the program starts, before any window: --help prints the usage
// and --version the version on `out`, and the program then ends with status 0; a refused command
// line gets the reason and the usage on `err` and ends with status 2. Returns that status, or -1
// when the game is to run with `command`.
int HandleCommandLine(int argc, const char* const* argv, CommandLine& command, std::ostream& out,
                      std::ostream& err);

}  // namespace veltrach
