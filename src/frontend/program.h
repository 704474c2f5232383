// The program's run: the menu first, then the idle loop until something ends the program.
#pragma once

#include <ostream>
#include <string>

namespace veltrach {

struct CommandLine;

// Shows the menu (or the replay the command line names) and delivers events until the program
// ends; returns the exit status.
int RunProgram(const CommandLine& command);

// Plays a replay file without a window and prints its result and final digest on `out`.
// Returns 0 when they are what it recorded, 1 with the reason on `err` when they are not or the
// file cannot be played.
int CheckReplayFile(const std::string& path, std::ostream& out, std::ostream& err);

}  // namespace veltrach
