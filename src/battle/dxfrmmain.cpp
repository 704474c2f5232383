// The battle window and all its handlers. The whole battle runs inside the first tick of
// `timerrefresh`, a frame at a time. Keys, pads and the rule timers' ticks only add to the next
// frame's input, between two frames as they always came; the step applies them in that order.
#include "battle/dxfrmmain.h"

#include <cstdint>
#include <exception>
#include <iostream>
#include <limits>
#include <stdexcept>

#include "battle/battle_sounds.h"
#include "battle/dxfrmwin.h"
#include "battle/frame.h"
#include "battle/game.h"
#include "battle/lifecycle.h"
#include "battle/replay.h"
#include "display/drawing.h"
#include "display/moddx7.h"
#include "players/pads.h"
#include "players/players.h"
#include "toolkit/keys.h"

namespace veltrach {

BattleWindow dxfrmmain;

BattleWindow::BattleWindow() : tk::Form("dxfrmmain", "Veltrach", 800, 600) {
  LookLikeABattle(*this);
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

// Every battle played here is recorded, to be kept when it ends.
Recorder recorder;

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
  quitflag = 0;
  framecount = 0;
  pending.clear();
  PrepareBattleScreen(*this);
  for (int s = 1; s <= kSlots; ++s) {
    timerreload[static_cast<size_t>(s)].SetInterval(game.reloadtime);
  }
  // The display is ready: the battle starts on this machine's value, drawing its first targets
  // with the clock's reading, and the recording starts from what it starts from.
  const float clock = tk::SecondsSinceMidnight();
  recorder.Begin(game, clock);
  StartBattle(game, clock);
  DriveAllPads(game, pending);
  PrepareBattleSound();
}

void BattleWindow::Form_KeyDown(int16_t key, int16_t /*shift*/) {
  if (dxfrmwin.Visible()) return;
  if (key == tk::vbKeyEscape) quitflag = 1;
  if (const auto item = KeyRequest(key, true)) AppendInput(pending, *item);
}

void BattleWindow::Form_KeyUp(int16_t key, int16_t /*shift*/) {
  if (dxfrmwin.Visible()) return;
  if (const auto item = KeyRequest(key, false)) AppendInput(pending, *item);
}

void BattleWindow::Form_Pad(const tk::PadEvent& event) {
  if (dxfrmwin.Visible()) return;
  // Back is the pad's Escape; a pad that went clears its slot's requests at once.
  if (event.Is(tk::EventType::PadButtonDown, tk::PadButton::Back)) quitflag = 1;
  if (event.type == tk::EventType::PadRemoved) {
    PadGone(game, event.pad, pending);
  } else {
    DrivePad(game, event.pad, pending);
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
    std::vector<InputItem> input;
    Effects fx;
    FrameParts parts;
    for (;;) {
      if (framecount == std::numeric_limits<int32_t>::max()) {
        throw std::overflow_error("frame counter overflow");
      }
      ++framecount;
      // This frame takes what came since the last one; what comes during its yields is the
      // next one's.
      input.swap(pending);
      pending.clear();
      recorder.Frame(input);
      parts.paced = PacedBattles();
      if (!RunFrame(game, input, fx, parts)) {
        KeepReplay(recorder.Finish(game));
        if (game.outcome == Outcome::Fault) FailBattle(FaultText(static_cast<Fault>(game.fault)));
        EndBattle(*this, game);
        return;
      }
      if (quitflag == 1) {
        // Escape: straight back to the menu, nothing reset; what came in the last yields still
        // reached the battle, as it always did.
        ApplyInput(game, pending, fx);
        recorder.Close(pending);
        KeepReplay(recorder.Finish(game));
        LeaveBattle(*this);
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
  idlecount = 10;
}

void BattleWindow::timerstart_Timer() {
  pending.push_back(TickItem(InputKind::StartTick));
  timerstart.SetEnabled(false);
}

void BattleWindow::timerturn_Timer() {
  if (dxfrmwin.Visible()) return;
  pending.push_back(TickItem(InputKind::TurnTick));
}

void BattleWindow::timeraichangetarget_Timer() {
  if (dxfrmwin.Visible()) return;
  pending.push_back(TickItem(InputKind::TargetTick, 0, tk::SecondsSinceMidnight()));
}

void BattleWindow::timerreload_Timer(int16_t Index) {
  const size_t slot = static_cast<size_t>(Index);
  pending.push_back(TickItem(InputKind::ReloadTick, Index));
  timerreload.at(slot).SetEnabled(false);
}

}  // namespace veltrach
