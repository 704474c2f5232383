// One frame of a battle: the only place that lists the frame's stages and their order. The
// frame loop runs it with everything; benchmarks and tests leave out the parts they measure
// apart or cannot have (the flip, the idle yields, the drawing).
#pragma once

namespace veltrach {

struct FrameParts {
  bool draw = true;     // the field and the tanks onto the back buffer
  bool present = true;  // the flip
  bool idle = true;     // the yields to pending events and timer ticks after the frame
};

// Runs one frame. Returns true when the battle was decided in it: the result box is up, the
// battle window is gone, and this frame's picture was never shown.
bool RunFrame(const FrameParts& parts = {});

// Lets pending key events and timer ticks run, `idlecount` times between two frames.
void IdleBetweenFrames();

}  // namespace veltrach
