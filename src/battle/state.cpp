#include "battle/state.h"

namespace veltrach {

BattleState game;

}  // namespace veltrach
