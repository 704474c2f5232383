// The start and end of a battle, and the frame loop's idle stage.
#pragma once

#include <array>
#include <string>

#include "battle/state.h"

namespace veltrach {

// What the result box says: index 0 for a draw, otherwise the slot left standing.
extern const std::array<std::string, kSlots + 1> kResultMessages;

// Ends the battle when at most one tank is left; says whether it did.
bool CheckForWinner();
// Shows the result box with `message`, gives the screen back and closes the battle window.
void EndBattle(const std::string& message);
// Lets pending key events and timer ticks run, `idlecount` times between two frames.
void IdleBetweenFrames();

// The heading a slot's tank starts a battle with: up in the top row, down in the bottom row,
// none for an empty slot.
int16_t StartHeading(int slot);

}  // namespace veltrach
