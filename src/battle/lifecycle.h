// The start and end of a battle: Start Game's opening of the battle window, the result box, and
// the window a battle hands the screen back to.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "sim/battle.h"
#include "toolkit/toolkit.h"

namespace veltrach {

// What the result box says: index 0 for a draw, otherwise the slot left standing.
extern const std::array<std::string, kSlots + 1> kResultMessages;
// The message for a decided battle.
const std::string& ResultMessage(const BattleState& b);

// The window a battle hands the screen back to: Escape, Continue and an abandoned start show it.
// The menu registers itself, so the battle never reaches up into the front end. With none (a
// replay watched from the command line), handing the screen back ends the program with
// `end_status`: 0 for a battle watched or left, 1 for one that could not be shown.
void SetHomeWindow(tk::Form* window);
void ShowHomeWindow(int end_status = 0);

// Start Game: shows the battle window, which takes the screen and starts the battle on `game`.
// Before the first frame-rate tick of the run, battles yield 1010 times between frames. A battle
// that cannot be prepared (no full screen, a bad bitmap) leaves everything as it was and brings
// the home window back with the reason.
void OpenBattleWindow();

// How every window that shows a battle looks: the whole screen, no caption or border, the field's
// grey behind it, and the form sees the keys before its controls.
void LookLikeABattle(tk::Form& window);
// Takes the screen for a battle's window and makes its surfaces: the display mode, the field,
// the tanks and the shell.
void PrepareBattleScreen(tk::Form& window);
// Shows the result box for the decided battle `b`, gives the screen back and closes `window`.
void EndBattle(tk::Form& window, BattleState& b);
// Escape: straight back to the home window, nothing reset. `end_status` as for ShowHomeWindow.
void LeaveBattle(tk::Form& window, int end_status = 0);
// Runs a battle window's frame loop, once at a time (a yield inside it may call the window's timer
// again), with the sheets' colour keys set first. However the loop ends, the screen is given
// back: when the program is ending it goes on ending; on an error `on_error` runs, then `what`
// ("the replay") is said on standard error and in a box, and the window is left.
void RunFrameLoop(tk::Form& window, bool& running, const std::string& what,
                  const std::function<void()>& loop, const std::function<void()>& on_error = {});
// A battle shown from elsewhere (a replay, an online battle) stopped on a fault of its rules: the
// fault is said on standard error after `what`, the game's error box shows, and the window is
// left; the program goes on.
void ShowFaultAndLeave(tk::Form& window, const std::string& what, const BattleState& b);
// Frees every place of the shell pool.
void ClearShellPool(BattleState& b);

// Shows the online battle window for the battle the online game (battle/online.h) has begun. A
// battle screen that cannot be prepared brings the home window back with the reason; false then.
bool OpenOnlineBattleWindow();

// Shows the replay in the file at `path` full screen. A file that cannot be played is named in a
// message with what is wrong, the home window comes back, and the result is false.
bool OpenReplayWindow(const std::string& path);

}  // namespace veltrach
