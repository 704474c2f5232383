// Placeholder for Start Game until the battle lands; removed by the battle work.
#include "frontend/menu.h"

namespace veltrach {

void MenuWindow::cmdstart_Click() {}

}  // namespace veltrach
