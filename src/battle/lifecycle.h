// The start and end of a battle: Start Game's opening of the battle window, the result box, and
// the window a battle hands the screen back to.
#pragma once

#include <array>
#include <string>

#include "sim/battle.h"
#include "toolkit/toolkit.h"

namespace veltrach {

// What the result box says: index 0 for a draw, otherwise the slot left standing.
extern const std::array<std::string, kSlots + 1> kResultMessages;
// The message for a decided battle.
const std::string& ResultMessage(const BattleState& b);

// The window a battle hands the screen back to: Escape, Continue and an abandoned start show it.
// The menu registers itself, so the battle never reaches up into the front end.
void SetHomeWindow(tk::Form& window);
void ShowHomeWindow();

// Start Game: shows the battle window, which takes the screen and starts the battle on `game`.
// Before the first frame-rate tick of the run, battles yield 1010 times between frames. A battle
// that cannot be prepared (no full screen, a bad bitmap) leaves everything as it was and brings
// the home window back with the reason.
void OpenBattleWindow();

// Shows the result box with `message`, gives the screen back and closes the battle window.
void EndBattle(const std::string& message);
// Frees every place of the shell pool of `game`.
void ClearShellPool();

}  // namespace veltrach
