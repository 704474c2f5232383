// The replay window and all its handlers. Like the battle window, it runs the whole battle inside
// the first tick of `timerrefresh`, a frame at a time; its input comes from the recording, and
// the keys only steer the showing.
#include "battle/dxfrmreplay.h"

#include <exception>
#include <iostream>
#include <vector>

#include "battle/battle_sounds.h"
#include "battle/frame.h"
#include "battle/lifecycle.h"
#include "display/drawing.h"
#include "display/moddx7.h"
#include "toolkit/keys.h"
#include "toolkit/platform.h"

namespace veltrach {

ReplayWindow dxfrmreplay;

namespace {

// The yields between two shown frames: a recording needs no more than the keys that steer it.
constexpr int kYieldsPerFrame = 10;

bool in_replay_loop = false;

void Yield() {
  for (int i = 0; i < kYieldsPerFrame; ++i) tk::DoEvents();
}

}  // namespace

ReplayWindow::ReplayWindow() : tk::Form("dxfrmreplay", "Veltrach", 800, 600) {
  LookLikeABattle(*this);
  // Space pauses once per press, however long it is held.
  hears_key_repeat = false;
  timerrefresh.Tick = [this] { timerrefresh_Timer(); };
}

bool ReplayWindow::Open(const std::string& path, std::string& why) {
  return LoadReplay(path, replay_, why);
}

void ReplayWindow::Form_Load() {
  Centre();
  paused = false;
  fast = false;
  leaving = false;
  frame = 0;
  PrepareBattleScreen(*this);
  battle_ = StartValue(replay_.start);
  PrepareBattleSound();
}

void ReplayWindow::Form_KeyDown(int16_t key, int16_t /*shift*/) {
  if (key == tk::vbKeyEscape) leaving = true;
  if (key == tk::vbKeySpace) {
    paused = !paused;
    Say(paused ? "paused" : "resumed");
  }
  if (key == tk::vbKeyRight && !fast) {
    fast = true;
    Say("fast");
  }
}

void ReplayWindow::Form_KeyUp(int16_t key, int16_t /*shift*/) {
  if (key == tk::vbKeyRight && fast) {
    fast = false;
    Say("at its pace");
  }
}

void ReplayWindow::Say(const std::string& what) const {
  tk::platform::LogEvent("replay " + what + " at frame " + std::to_string(frame));
}

void ReplayWindow::Form_Pad(const tk::PadEvent& event) {
  if (event.Is(tk::EventType::PadButtonDown, tk::PadButton::Back)) leaving = true;
}

void ReplayWindow::Form_QueryUnload() {
  leaving = true;
}

void ReplayWindow::timerrefresh_Timer() {
  RunFrameLoop(*this, in_replay_loop, "the replay", [this] { Loop(); });
}

void ReplayWindow::Loop() {
  ReplayInputs frames(replay_.inputs);
  std::vector<InputItem> input;
  Effects fx;
  bool shown = false;  // a frame's picture is on the back buffer
  for (;;) {
    if (leaving) break;
    if (paused) {
      // The same picture again, so the screen stays whole through a switch to a window.
      if (shown) {
        DrawFrame(battle_, fx);
        PresentFrame(true);
      } else {
        tk::platform::SleepMicros(FramePacer::kFrameMicros);
      }
      Yield();
      continue;
    }
    const int steps = fast ? kFastForward : 1;
    for (int i = 0; i < steps && frame < replay_.frames; ++i) {
      const bool last = i + 1 == steps || frame + 1 == replay_.frames;
      if (!frames.Next(input)) input.clear();
      ++frame;
      // Only the frame that is shown is drawn and heard; a frame run through fast is not.
      const FrameParts parts{.draw = last,
                             .present = last,
                             .paced = true,
                             .idle = false,
                             .live = false,
                             .sound = last};
      if (!RunFrame(battle_, input, fx, parts)) break;
      shown = last;
    }
    if (battle_.outcome == Outcome::Decided) {
      Say("decided");
      EndBattle(*this, battle_);
      return;
    }
    if (battle_.outcome == Outcome::Fault) {
      // The recorded battle stopped on an error, and so does its replay, without ending the
      // program this time.
      ShowFaultAndLeave(*this, "the replayed battle", battle_);
      return;
    }
    // A battle that was left with Escape ends where it was left.
    if (frame == replay_.frames) {
      Say("ended");
      break;
    }
    Yield();
  }
  LeaveBattle(*this);
}

}  // namespace veltrach
