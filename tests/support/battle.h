// Whole battles on the headless backend: the program started, slots set up, Start Game
// clicked, and the real frame loop run until the battle window is gone, with a look at the state
// after every presented frame.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/harness.h"
#include "toolkit/surface.h"

namespace testing_support {

class BattleTest : public GameTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the program afresh in the same program folder, as a new run would.
  void RestartProgram();

  // Slots 1 and 2 driven by people, and only the listed slots of 3..8 by the computer, so that
  // no computer tank moves unless a test asks for one.
  static void PeopleAnd(std::initializer_list<int> computer_slots = {});

  // Clicks Start Game and runs the program until the battle window is gone or the program
  // ended. `each_frame` sees every presented frame, numbered from 1 in this battle. A battle
  // still running after `max_frames` is left with Escape and the test fails.
  void RunBattle(const std::function<void(uint64_t frame)>& each_frame = nullptr,
                 uint64_t max_frames = 20000);
  // Frames presented in the last RunBattle.
  uint64_t frames_run = 0;

  // A battle bitmap of the program folder, as the display loads it.
  tk::Surface Bitmap(const std::string& name) const;
  // Whether the last presented frame is exactly `picture`.
  static bool ScreenIs(const tk::Surface& picture);
};

// A running digest (FNV-1a) of the whole battle state, to compare runs.
uint64_t StateDigest();
uint64_t FrameDigest();

}  // namespace testing_support
