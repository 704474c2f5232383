#include "battle/game.h"

namespace veltrach {

BattleState game;
PlayOptions options;

}  // namespace veltrach
