// Who drives the tanks: the computer's steering and its choice of targets. The keyboard handlers
// and the turning tick are members of the battle window.
#pragma once

namespace veltrach {

// Sets the request flags of every living computer tank toward its target's quadrant.
void SteerComputerTanks();
// Gives every living computer tank a random living target other than itself.
void ChooseTargets();

}  // namespace veltrach
