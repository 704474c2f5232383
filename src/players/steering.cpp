// Placeholder until computer steering lands; replaced by the players work.
#include "players/players.h"

namespace veltrach {

void SteerComputerTanks() {}

}  // namespace veltrach
