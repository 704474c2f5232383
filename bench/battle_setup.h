// A battle set up for measuring: eight computer tanks loaded onto the battle window as Start Game
// leaves them, played for a while by the real stages, then frozen with 200 live shells.
#pragma once

#include <time.h>

#include "battle/game.h"

namespace bench {

// This thread's processor time in seconds. The machines are shared, so the benchmarks time their
// runs by it, as the library times its own: waiting for a core is nobody's frame.
inline double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Starts the program on the headless backend with the built bitmaps and prepares the battle
// window, without entering its frame loop. Tanks get armour that no battle can wear down.
void PrepareBattle();

// The state to restore before each run of measured frames: tanks spread over the field after
// some play, every fire request set, and 199 shells in flight, 200 once the one loaded gun fires.
const veltrach::BattleState& Snapshot();
// The same battle with every place of the shell pool taken: the most a frame's rules can have
// to do.
const veltrach::BattleState& FullPoolSnapshot();

// One frame of the real frame procedure, without the flip and the idle yields.
void RunFrameStages();
// The step of the rules alone: nothing drawn or sounded.
void RunSimulationStages();

// Ends the battle window and the program.
void Finish();

}  // namespace bench
