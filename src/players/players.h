// Who drives the tanks: two people on the keyboard, the turning tick, and the computer's
// steering and choice of targets. The battle window's handlers call these.
#pragma once

#include <cstdint>

namespace veltrach {

// A key pressed or released in a battle: sets or clears the request flag the key drives for
// slot 1 or 2. Presses count only once play has begun, for a living tank driven by a person.
void PressKey(int16_t key);
void ReleaseKey(int16_t key);
// One turning tick: every living tank with one turn request turns a step.
void TurnTanks();

// Sets the request flags of every living computer tank toward its target's quadrant.
void SteerComputerTanks();
// Gives every living computer tank a random living target other than itself.
void ChooseTargets();
// The target that the draw `r` names for `slot`: the slot ((slot + m) mod 8) + 1 of the bin
// [m / 8, (m + 1) / 8) holding r, or `previous` when r lies outside [0, 1).
int16_t TargetForDraw(int slot, float r, int16_t previous);

}  // namespace veltrach
