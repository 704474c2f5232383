// The start and end of a battle: the reset of Start Game, the battle window's opening, the
// decision and the result box.
#pragma once

#include <array>
#include <string>

#include "battle/state.h"
#include "toolkit/toolkit.h"

namespace veltrach {

// What the result box says: index 0 for a draw, otherwise the slot left standing.
extern const std::array<std::string, kSlots + 1> kResultMessages;

// The window a battle hands the screen back to: Escape, Continue and an abandoned start show it.
// The menu registers itself, so the battle never reaches up into the front end.
void SetHomeWindow(tk::Form& window);
void ShowHomeWindow();

// Start Game's reset of the tanks and the idle count, before the menu goes.
void ResetTanksForBattle();
// Shows the battle window, which takes the screen. A battle that cannot be prepared (no full
// screen, a bad bitmap) leaves everything as it was and brings the home window back with the
// reason.
void OpenBattleWindow();

// Ends the battle when at most one tank is left; says whether it did.
bool CheckForWinner();
// Shows the result box with `message`, gives the screen back and closes the battle window.
void EndBattle(const std::string& message);
// Frees every place of the shell pool.
void ClearShellPool();

// The heading a slot's tank starts a battle with: up in the top row, down in the bottom row,
// none for an empty slot.
int16_t StartHeading(int slot);

}  // namespace veltrach
