// The online battle window: this machine's view of a battle played with others, full screen at
// 60 frames a second on the battle clock. This machine's people drive their slots with the keys
// and pads; Escape (or a pad's Back) leaves the game. A decided battle is kept as a replay on
// every machine and ends in the result box, which leads back to the online window. Every handler
// is in dxfrmnet.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "sim/battle.h"
#include "toolkit/toolkit.h"

namespace veltrach {

class OnlineBattleWindow : public tk::Form {
 public:
  OnlineBattleWindow();

  void Form_Load() override;
  void Form_KeyDown(int16_t key, int16_t shift) override;
  void Form_KeyUp(int16_t key, int16_t shift) override;
  void Form_Pad(const tk::PadEvent& event) override;
  // Closed from outside: as Escape.
  void Form_QueryUnload() override;

  void timerrefresh_Timer();  // the whole battle, a frame at a time

  tk::Timer timerrefresh{this, "timerrefresh", 1};

  bool leaving = false;

 private:
  // Says in the event log what happened to the battle, and at which frame.
  void Say(const std::string& what) const;
  // The battle is over here: its replay is kept and its result shown, or the reason it stopped.
  void Finish();

  // Which of the game's key codes are down now.
  bool keys_[256] = {};
  // The battle as it ended, for the result box.
  BattleState result_;
};

extern OnlineBattleWindow dxfrmnet;

}  // namespace veltrach
