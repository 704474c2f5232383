// The replay window: a kept battle shown full screen as it was played, at 60 frames a second
// with its sounds. Space pauses, Right held runs it fast, Escape (or a pad's Back) leaves; a
// decided battle ends in its result box. Every handler is in dxfrmreplay.cpp.
#pragma once

#include <string>

#include "battle/replay.h"
#include "sim/battle.h"
#include "sim/step.h"
#include "toolkit/toolkit.h"

namespace veltrach {

class ReplayWindow : public tk::Form {
 public:
  ReplayWindow();

  // Reads the replay to show when the window next opens; false with a message naming the file
  // and what is wrong with it.
  bool Open(const std::string& path, std::string& why);

  void Form_Load() override;
  void Form_KeyDown(int16_t key, int16_t shift) override;
  void Form_KeyUp(int16_t key, int16_t shift) override;
  void Form_Pad(const tk::PadEvent& event) override;
  // Closed from outside: as Escape.
  void Form_QueryUnload() override;

  void timerrefresh_Timer();  // plays the whole replay

  tk::Timer timerrefresh{this, "timerrefresh", 1};

  // How many frames a shown frame stands for while Right is held.
  static constexpr int kFastForward = 4;

  bool paused = false;
  bool fast = false;
  bool leaving = false;
  // Frames of the replay stepped so far.
  uint32_t frame = 0;

 private:
  // Tells the event log what the player did with the replay, and at which frame.
  void Say(const std::string& what) const;

  Replay replay_;
  BattleState battle_;
};

extern ReplayWindow dxfrmreplay;

}  // namespace veltrach
