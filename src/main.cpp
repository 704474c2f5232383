// Veltrach: a top-down tank battle for up to eight tanks.
#include <iostream>
#include <string>

#include "frontend/command_line.h"
#include "frontend/program.h"
#include "toolkit/sdl/sdl_backend.h"
#include "toolkit/toolkit.h"

int main(int argc, char** argv) {
  veltrach::CommandLine command;
  const int handled = veltrach::HandleCommandLine(argc, argv, command, std::cout, std::cerr);
  if (handled >= 0) return handled;
  // A replay is checked without any window, display or sound.
  if (command.check) return veltrach::CheckReplayFile(command.replay, std::cout, std::cerr);
  std::string error;
  if (!tk::sdl::Init(error)) {
    std::cerr << "veltrach: cannot open the display (" << error << ")\n";
    return 1;
  }
  if (!tk::sdl::CheckFonts(error)) {
    std::cerr << "veltrach: " << error << "\n";
    tk::MsgBox("Veltrach cannot start: " + error, "Veltrach");
    tk::sdl::Shutdown();
    return 1;
  }
  const int status = veltrach::RunProgram(command);
  tk::sdl::Shutdown();
  return status;
}
