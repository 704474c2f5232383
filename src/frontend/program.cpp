#include "frontend/program.h"

#include "frontend/menu.h"
#include "toolkit/toolkit.h"

namespace veltrach {

int RunProgram() {
  int status = 0;
  try {
    dxfrmmenu.Show();
    for (;;) tk::WaitAndDoEvents();
  } catch (const tk::ProgramEnd& end) {
    status = end.code;
  }
  tk::UnloadAll();
  return status;
}

}  // namespace veltrach
