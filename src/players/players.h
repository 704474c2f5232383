// Who drives the tanks: the computer's steering and its choice of targets. The keyboard handlers
// and the turning tick are members of the battle window.
#pragma once

#include <cstdint>

namespace veltrach {

// Sets the request flags of every living computer tank toward its target's quadrant.
void SteerComputerTanks();
// Gives every living computer tank a random living target other than itself.
void ChooseTargets();
// The target that the draw `r` names for `slot`: the slot ((slot + m) mod 8) + 1 of the bin
// [m / 8, (m + 1) / 8) holding r, or `previous` when r lies outside [0, 1).
int16_t TargetForDraw(int slot, float r, int16_t previous);

}  // namespace veltrach
