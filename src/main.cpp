// Veltrach: a top-down tank battle for up to eight tanks.
#include <iostream>
#include <string>

#include "frontend/program.h"
#include "toolkit/sdl/sdl_backend.h"
#include "toolkit/toolkit.h"

int main() {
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
  const int status = veltrach::RunProgram();
  tk::sdl::Shutdown();
  return status;
}
