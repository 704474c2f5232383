// The computer's driving: its steering toward a target and its choice of targets.
#pragma once

#include <cstdint>

#include "sim/battle.h"

namespace veltrach {

// Sets the request flags of every living computer tank toward its target's quadrant.
void SteerComputerTanks(BattleState& b);
// Gives every living computer tank a random living target other than itself. Each draw first
// mixes `clock` (the seconds since midnight of the tick that asked) into the generator.
void ChooseTargets(BattleState& b, float clock);
// The target that the draw `r` names for `slot`: the slot ((slot + m) mod 8) + 1 of the bin
// [m / 8, (m + 1) / 8) holding r, or `previous` when r lies outside [0, 1).
int16_t TargetForDraw(int slot, float r, int16_t previous);

}  // namespace veltrach
