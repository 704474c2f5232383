// One frame of a battle as the screen sees it: the step of the rules with the frame's input,
// then the picture, the sounds, the present and the yields. This and StepBattle are the only
// places that list a frame's stages; the frame loops, the benchmarks and the tests all run them.
#pragma once

#include <cstdint>
#include <span>

#include "sim/battle.h"
#include "sim/input.h"
#include "sim/step.h"

namespace veltrach {

struct FrameParts {
  bool draw = true;     // the picture onto the back buffer
  bool present = true;  // the flip
  bool paced = true;    // frames held 1/60 s apart by the flip
  bool idle = true;     // the yields to pending events and timer ticks after the frame
  bool live = true;     // this machine's own battle: reload timers start, pads shake
  bool sound = true;    // the frame's sounds, unless the Sound switch is OFF
};

// Runs one frame of `b`. A frame in which the battle stops (decided or faulted) draws, sounds
// and shows nothing: the window acts on the outcome. Returns whether the battle goes on.
bool RunFrame(BattleState& b, std::span<const InputItem> input, Effects& fx,
              const FrameParts& parts = {});

// How many times the frame loop yields to pending events between two frames: 1010 until the
// first frame-rate tick of the run, then 10. 0 when the program starts.
extern int32_t idlecount;

// Lets pending key events and timer ticks run, `idlecount` times between two frames.
void IdleBetweenFrames();

}  // namespace veltrach
