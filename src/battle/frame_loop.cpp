// The battle window and its frame loop: the whole battle runs inside the first tick of
// `timerrefresh`, a frame at a time, with pending events handled only between frames.
#include <cstdint>
#include <exception>
#include <iostream>
#include <limits>
#include <stdexcept>

#include "battle/battle_window.h"
#include "battle/lifecycle.h"
#include "battle/motion.h"
#include "battle/result_window.h"
#include "battle/shells.h"
#include "battle/state.h"
#include "display/drawing.h"
#include "frontend/menu.h"
#include "players/players.h"

namespace veltrach {

BattleWindow dxfrmmain;

BattleWindow::BattleWindow() : tk::Form("dxfrmmain", "Veltrach", 800, 600) {
  show_caption = false;
  border_style = tk::BorderStyle::None;
  full_screen = true;
  back_colour = 0xE0E0E0;
  key_preview = true;
  timerrefresh.Tick = [this] { timerrefresh_Timer(); };
  timerturn.Tick = [this] { timerturn_Timer(); };
  timerfps.Tick = [this] { timerfps_Timer(); };
  timerstart.Tick = [this] { timerstart_Timer(); };
  timeraichangetarget.Tick = [this] { timeraichangetarget_Timer(); };
  for (int16_t i = 1; i <= kSlots; ++i) {
    timerreload[static_cast<size_t>(i)].Tick = [this, i] { timerreload_Timer(i); };
  }
}

void IdleBetweenFrames() {
  // A new count set by a tick during these yields counts from the next frame on.
  const int32_t count = game.idlecount;
  for (int32_t i = 0; i < count; ++i) tk::DoEvents();
}

namespace {

// True while a frame loop runs; a second one must never start inside the first.
bool in_frame_loop = false;

// The one way out after an error in a battle: screen back, a message, and the end.
[[noreturn]] void FailBattle(const char* what) {
  std::cerr << "veltrach: the battle stopped on an error: " << what << '\n';
  try {
    EndDirectDraw(dxfrmmain);
  } catch (...) {
    // The message below matters more than a screen that would not let go.
  }
  if (dxfrmmain.Loaded()) dxfrmmain.Hide();
  tk::MsgBox("An Error occured, Sorry", "Error Alert");
  tk::End(1);
}

}  // namespace

void BattleWindow::timerrefresh_Timer() {
  if (in_frame_loop) return;
  in_frame_loop = true;
  struct Leave {
    ~Leave() { in_frame_loop = false; }
  } leave;

  try {
    if (dxfrmwin.Visible()) return;
    SetSourceColourKey(RequireSurface(tanksurface, "the tank surface"), tankkey, 0, 0);
    SetSourceColourKey(RequireSurface(shellsurface, "the shell surface"), shellkey, 0, 0);
    for (;;) {
      if (framecount == std::numeric_limits<int32_t>::max()) {
        throw std::overflow_error("frame counter overflow");
      }
      ++framecount;
      DrawField();
      if (game.gamestarted == 1) DrawTanks();
      // A decided battle ends here; this frame's picture is never shown.
      if (CheckForWinner()) return;
      UpdateSpeeds();
      MoveTanks();
      ConfineToField();
      ResolveTankCollisions();
      FireShells();
      UpdateShells();
      DecayKnockback();
      PresentFrame();
      if (game.gamestarted == 1) SteerComputerTanks();
      IdleBetweenFrames();
      if (quitflag == 1) {
        // Escape: straight back to the menu, nothing reset.
        dxfrmmenu.Show();
        Hide();
        EndDirectDraw(*this);
        Unload();
        return;
      }
    }
  } catch (const tk::ProgramEnd&) {
    // The program is ending from inside the battle: give the screen back on the way out.
    try {
      EndDirectDraw(*this);
    } catch (...) {
    }
    throw;
  } catch (const std::exception& e) {
    FailBattle(e.what());
  } catch (...) {
    FailBattle("unknown error");
  }
}

void BattleWindow::Form_QueryUnload() {
  quitflag = 1;
}

void BattleWindow::timerfps_Timer() {
  if (dxfrmwin.Visible()) return;
  framecount = 0;
  game.idlecount = 10;
}

}  // namespace veltrach
