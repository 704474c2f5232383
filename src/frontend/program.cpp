#include "frontend/program.h"

#include <exception>
#include <iostream>
#include <string>

#include "frontend/dxfrmmenu.h"
#include "toolkit/toolkit.h"

namespace veltrach {

int RunProgram() {
  int status = 0;
  try {
    dxfrmmenu.Show();
    for (;;) tk::WaitAndDoEvents();
  } catch (const tk::ProgramEnd& end) {
    status = end.code;
  } catch (const std::exception& e) {
    // Nothing outside a battle is expected to fail; if something does, say what and stop cleanly.
    std::cerr << "veltrach: " << e.what() << "\n";
    tk::MsgBox(std::string("Veltrach stopped: ") + e.what(), "Veltrach");
    status = 1;
  }
  tk::UnloadAll();
  return status;
}

}  // namespace veltrach
