// This machine's people in an online battle: the slots it drives, in slot order, each with the
// controls it goes by. The n-th on pad n; the first also on the arrow keys and Enter, the second
// also on W, A, S, D and Space, as the two people at a keyboard are in a local battle.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "sim/battle.h"
#include "sim/step.h"

namespace veltrach {

// The requests this machine's people hold now for the slots it drives (bits s - 1 of
// `my_slots`). `keys` holds which of the game's key codes are down.
PerSlot<uint8_t> LocalRequests(uint8_t my_slots, const bool (&keys)[256]);
// The pad that drives `slot` here, 0 for a slot of another machine.
int PadOfSlot(uint8_t my_slots, int slot);
// What drives each of this machine's slots, in words: "Player 2 on the arrow keys and Enter or
// pad 1; Player 5 on W, A, S, D and Space or pad 2". Empty when it drives none.
std::string ControlsOfSlots(uint8_t my_slots);
// The pads of this machine's tanks shake when those tanks are hit.
void RumbleForHits(std::span<const Effect> effects, uint8_t my_slots);

}  // namespace veltrach
