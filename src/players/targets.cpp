// Placeholder until target choice lands; replaced by the players work.
#include "battle/battle_window.h"
#include "players/players.h"

namespace veltrach {

void ChooseTargets() {}
void BattleWindow::timeraichangetarget_Timer() {}

}  // namespace veltrach
