// The battle window and all its handlers. The whole battle runs inside the first tick of
// `timerrefresh`, a frame at a time, with pending events handled only between frames.
#include "battle/dxfrmmain.h"

#include <cstdint>
#include <exception>
#include <iostream>
#include <limits>
#include <stdexcept>

#include "battle/battle_sounds.h"
#include "battle/dxfrmwin.h"
#include "battle/frame.h"
#include "battle/lifecycle.h"
#include "battle/state.h"
#include "display/drawing.h"
#include "display/moddx7.h"
#include "players/pads.h"
#include "players/players.h"
#include "toolkit/keys.h"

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

void BattleWindow::Form_Load() {
  Centre();
  game.gamestarted = 0;
  for (int s = 1; s <= kSlots; ++s) {
    game.tankx[s] = kStartX[s];
    game.tanky[s] = kStartY[s];
  }
  quitflag = 0;
  framecount = 0;
  StartDirectDraw(*this);
  SetVideoMode(kScreenWidth, kScreenHeight, 16);
  InitSurfaces();
  ClearShellPool();
  for (int s = 1; s <= kSlots; ++s) {
    game.loaded[s] = 1;
    game.speed[s] = 0.0F;
    timerreload[static_cast<size_t>(s)].SetInterval(game.reloadtime);
  }
  ChooseTargets();
  PrepareBattleSound();
}

void BattleWindow::Form_KeyDown(int16_t key, int16_t /*shift*/) {
  if (dxfrmwin.Visible()) return;
  if (key == tk::vbKeyEscape) quitflag = 1;
  PressKey(key);
}

void BattleWindow::Form_KeyUp(int16_t key, int16_t /*shift*/) {
  if (dxfrmwin.Visible()) return;
  ReleaseKey(key);
}

void BattleWindow::Form_Pad(const tk::PadEvent& event) {
  if (dxfrmwin.Visible()) return;
  // Back is the pad's Escape; a pad that went clears its slot's requests at once.
  if (event.Is(tk::EventType::PadButtonDown, tk::PadButton::Back)) quitflag = 1;
  if (event.type == tk::EventType::PadRemoved) {
    PadGone(event.pad);
  } else {
    DrivePad(event.pad);
  }
}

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
      if (RunFrame()) return;
      if (quitflag == 1) {
        // Escape: straight back to the menu, nothing reset.
        ShowHomeWindow();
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

void BattleWindow::timerstart_Timer() {
  game.gamestarted = 1;
  timerstart.SetEnabled(false);
  BattleSound(tk::Sound::Start, 400.0F, 0);
}

void BattleWindow::timerturn_Timer() {
  if (dxfrmwin.Visible()) return;
  // Held pad requests repeat here as held keys repeat.
  DriveAllPads();
  TurnTanks();
}

void BattleWindow::timeraichangetarget_Timer() {
  if (dxfrmwin.Visible()) return;
  ChooseTargets();
}

void BattleWindow::timerreload_Timer(int16_t Index) {
  const size_t slot = static_cast<size_t>(Index);
  game.loaded.at(slot) = 1;
  timerreload.at(slot).SetEnabled(false);
}

}  // namespace veltrach
