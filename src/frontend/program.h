// The program's run: the menu first, then the idle loop until something ends the program.
#pragma once

namespace veltrach {

// Shows the menu and delivers events until the program ends; returns the exit status.
int RunProgram();

}  // namespace veltrach
