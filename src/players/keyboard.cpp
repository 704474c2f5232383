// Placeholder until keyboard control lands; replaced by the players work.
#include "battle/battle_window.h"

namespace veltrach {

void BattleWindow::Form_KeyDown(int16_t, int16_t) {}
void BattleWindow::Form_KeyUp(int16_t, int16_t) {}
void BattleWindow::timerturn_Timer() {}

}  // namespace veltrach
