// The battle window: full screen, its timers, and the frame loop that runs a whole battle inside
// the first tick of `timerrefresh`. Its handlers turn keys, pads and timer ticks into the next
// frame's input; the battle itself is `game`, stepped a frame at a time. Every handler is in
// dxfrmmain.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "sim/input.h"
#include "toolkit/toolkit.h"

namespace veltrach {

class BattleWindow : public tk::Form {
 public:
  BattleWindow();

  void Form_Load() override;
  void Form_KeyDown(int16_t key, int16_t shift) override;
  void Form_KeyUp(int16_t key, int16_t shift) override;
  // Closed from outside: the battle ends as Escape ends it.
  void Form_QueryUnload() override;
  // Pads drive their slots as keys do.
  void Form_Pad(const tk::PadEvent& event) override;

  void timerrefresh_Timer();         // the frame loop
  void timerfps_Timer();             // frame-rate tick
  void timerstart_Timer();           // end of the start delay
  void timerturn_Timer();            // turns tanks by their turn requests
  void timeraichangetarget_Timer();  // target choice
  void timerreload_Timer(int16_t Index);

  tk::Timer timerrefresh{this, "timerrefresh", 1};
  tk::Timer timerturn{this, "timerturn", 35};
  tk::Timer timerfps{this, "timerfps", 500};
  tk::Timer timerstart{this, "timerstart", 3000};
  tk::Timer timeraichangetarget{this, "timeraichangetarget", 3000};
  // Index 0 is unused, as in every per-slot table.
  std::array<tk::Timer, 9> timerreload{
      tk::Timer{this, "timerreload(0)", 0, false}, tk::Timer{this, "timerreload(1)", 1},
      tk::Timer{this, "timerreload(2)", 1},        tk::Timer{this, "timerreload(3)", 1},
      tk::Timer{this, "timerreload(4)", 1},        tk::Timer{this, "timerreload(5)", 1},
      tk::Timer{this, "timerreload(6)", 1},        tk::Timer{this, "timerreload(7)", 1},
      tk::Timer{this, "timerreload(8)", 1}};

  uint8_t quitflag = 0;
  int32_t framecount = 0;
  // What reached the battle since the last frame, in order: the next frame's input.
  std::vector<InputItem> pending;
};

extern BattleWindow dxfrmmain;

}  // namespace veltrach
