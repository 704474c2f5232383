/*
 * Opens and closes the windows that show a battle, and hands the screen back to a registered home
 * window. Each opening (OpenBattleWindow, OpenOnlineBattleWindow, OpenReplayWindow) shows its
 * window inside a try. A start that throws goes through AbandonBattleStart, which gives the screen
 * back, unloads the window and calls ShowHomeWindow with status 1. A running window's frame loop
 * goes through RunFrameLoop, and its battle ends through EndBattle, LeaveBattle or
 * ShowFaultAndLeave. SetHomeWindow fills the shared home_window and home_registered, which every
 * later ShowHomeWindow reads.
 */
#include "battle/lifecycle.h"

#include <cctype>
#include <exception>
#include <iostream>
#include <string>

#include "battle/battle_sounds.h"
#include "battle/dxfrmmain.h"
#include "battle/dxfrmnet.h"
#include "battle/dxfrmreplay.h"
#include "battle/dxfrmwin.h"
#include "battle/frame.h"
#include "battle/game.h"
#include "display/drawing.h"
#include "display/moddx7.h"

namespace veltrach {

const std::array<std::string, kSlots + 1> kResultMessages{
    "It was a draw", "Player 1 Wins", "Player 2 Wins", "Player 3 Wins", "Player 4 Wins",
    "Player 5 Wins", "Player 6 Wins", "Player 7 Wins", "Player 8 Wins"};

namespace {

// Null here means one of two things, and home_registered tells them apart: nothing registered yet
// (ShowHomeWindow does nothing) or null registered on purpose (ShowHomeWindow ends the program).
tk::Form* home_window = nullptr;
bool home_registered = false;

// A battle that cannot start (no full screen, a bad bitmap) leaves everything as it was and
// brings the home window back with the reason.
void AbandonBattleStart(tk::Form& window, const std::string& reason) {
  // The steps run in a fixed order: screen back, window unloaded, reason on standard error and in
  // a box, then the home window.
  try {
    EndDirectDraw(window);
  } catch (const std::exception&) {
    // The screen is being given back as far as it can be; the reason below is what matters.
  }
  window.Unload();
  const std::string message = "Cannot start the battle: " + reason;
  std::cerr << "veltrach: " << message << '\n';
  tk::MsgBox(message, "Veltrach");
  // Status 1 marks a battle that could not be shown, for when null was registered and the program
  // ends here.
  ShowHomeWindow(1);
}

}  // namespace

void SetHomeWindow(tk::Form* window) {
  home_window = window;
  home_registered = true;
}

// There are three cases: a registered window is shown; a null registration ends the program with
// end_status; no registration at all leaves the call doing nothing.
void ShowHomeWindow(int end_status) {
  if (home_window != nullptr) {
    home_window->Show();
  } else if (home_registered) {
    tk::End(end_status);
  }
}

const std::string& ResultMessage(const BattleState& b) {
  // A survivor beyond kSlots reads as the draw message instead of indexing past the array. For
  // example, survivor 3 gives "Player 3 Wins", while survivor 9 gives "It was a draw".
  return kResultMessages[b.survivor <= kSlots ? b.survivor : 0];
}

void OpenBattleWindow() {
  // 1010 yields per frame until the first frame-rate tick of the run brings it down to 10.
  if (idlecount < 10) idlecount = 1010;
  try {
    dxfrmmain.Show();
  } catch (const tk::ProgramEnd&) {
    throw;
  } catch (const std::exception& e) {
    AbandonBattleStart(dxfrmmain, e.what());
  }
}

void PrepareBattleScreen(tk::Form& window) {
  StartDirectDraw(window);
  SetVideoMode(kScreenWidth, kScreenHeight, 16);
  InitSurfaces();
}

void EndBattle(tk::Form& window, BattleState& b) {
  // The result box is shown before this window hides, and the screen is given back only after
  // that. The box keeps a pointer to `b`, so `b` must outlive it.
  const std::string& message = ResultMessage(b);
  dxfrmwin.battle = &b;
  dxfrmwin.Show();
  window.Hide();
  dxfrmwin.lblwin.SetCaption(message);
  // The argument is true only for a draw.
  ResultSound(b.survivor == 0);
  EndDirectDraw(window);
  window.Unload();
}

void LeaveBattle(tk::Form& window, int end_status) {
  // The home window is shown before this one hides and gives the screen back.
  ShowHomeWindow(end_status);
  window.Hide();
  EndDirectDraw(window);
  window.Unload();
}

void LookLikeABattle(tk::Form& window) {
  window.show_caption = false;
  window.border_style = tk::BorderStyle::None;
  window.full_screen = true;
  window.back_colour = 0xE0E0E0;
  window.key_preview = true;
}

void RunFrameLoop(tk::Form& window, bool& running, const std::string& what,
                  const std::function<void()>& loop, const std::function<void()>& on_error) {
  // A yield inside `loop` can reach this call again; that inner call returns at once, and Done
  // clears the flag on every way out, a throw included.
  if (running) return;
  running = true;
  struct Done {
    bool& running;
    ~Done() { running = false; }
  } done{running};
  const auto give_screen_back = [&window] {
    try {
      EndDirectDraw(window);
    } catch (...) {
    }
  };
  try {
    SetSourceColourKey(RequireSurface(tanksurface, "the tank surface"), tankkey, 0, 0);
    SetSourceColourKey(RequireSurface(shellsurface, "the shell surface"), shellkey, 0, 0);
    loop();
  } catch (const tk::ProgramEnd&) {
    give_screen_back();
    throw;
  } catch (const std::exception& e) {
    // A screen that fails ends this window's battle, not the program: nothing is lost.
    if (on_error) on_error();
    std::cerr << "veltrach: " << what << " stopped on an error: " << e.what() << '\n';
    give_screen_back();
    window.Hide();
    std::string told = what + " stopped on an error: " + e.what();
    // `told` always holds the fixed text after `what`, so it has a first character to raise, for
    // example turning "the replay stopped..." into "The replay stopped...".
    told[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(told[0])));
    tk::MsgBox(told, "Veltrach");
    LeaveBattle(window, 1);
  }
}

void ShowFaultAndLeave(tk::Form& window, const std::string& what, const BattleState& b) {
  // Only standard error gets the fault's own text; the box shows the game's usual error message.
  std::cerr << "veltrach: " << what
            << " stopped on an error: " << FaultText(static_cast<Fault>(b.fault)) << '\n';
  window.Hide();
  EndDirectDraw(window);
  tk::MsgBox("An Error occured, Sorry", "Error Alert");
  LeaveBattle(window);
}

void ClearShellPool(BattleState& b) {
  // This clears places 0 through maxshells, never past the pool's end, and a heading of 0 frees a
  // place.
  for (int i = 0; i <= b.maxshells && i < kShellPool; ++i) b.shellheading[i] = 0;
}

bool OpenOnlineBattleWindow() {
  try {
    dxfrmnet.Show();
  } catch (const tk::ProgramEnd&) {
    throw;
  } catch (const std::exception& e) {
    AbandonBattleStart(dxfrmnet, e.what());
    return false;
  }
  return true;
}

bool OpenReplayWindow(const std::string& path) {
  std::string why;
  // Unlike ShowHomeWindow, a missing or null home window here ends nothing: the call only returns
  // false.
  if (!dxfrmreplay.Open(path, why)) {
    std::cerr << "veltrach: " << why << '\n';
    tk::MsgBox(why, "Veltrach");
    if (home_window != nullptr) home_window->Show();
    return false;
  }
  try {
    dxfrmreplay.Show();
  } catch (const tk::ProgramEnd&) {
    throw;
  } catch (const std::exception& e) {
    AbandonBattleStart(dxfrmreplay, e.what());
    return false;
  }
  return true;
}

}  // namespace veltrach
