#include "battle_setup.h"

#include <cmath>
#include <cstdint>
#include <random>
#include <utility>

#include "battle/dxfrmmain.h"
#include "battle/frame.h"
#include "display/drawing.h"
#include "frontend/dxfrmmenu.h"
#include "frontend/settings.h"
#include "players/players.h"
#include "support/harness.h"
#include "toolkit/headless/headless.h"

namespace bench {
namespace {

using veltrach::game;

testing_support::ProgramFolder& Folder() {
  static testing_support::ProgramFolder folder;
  return folder;
}

veltrach::BattleState& SavedState() {
  static veltrach::BattleState state;
  return state;
}
veltrach::BattleState& SavedFullPool() {
  static veltrach::BattleState state;
  return state;
}

constexpr int16_t kUnbreakableArmour = 30000;
// One gun is loaded and fires in the first frame of a run, making 200.
constexpr int kShellsInFlight = 199;

// What the frame loop does once before its first frame.
void SetColourKeys() {
  veltrach::SetSourceColourKey(*veltrach::tanksurface, veltrach::tankkey, 0, 0);
  veltrach::SetSourceColourKey(*veltrach::shellsurface, veltrach::shellkey, 0, 0);
}

}  // namespace

void PrepareBattle() {
  testing_support::ResetProgram();
  headless::SetProgramFolder(Folder().path());
  Folder().WriteFile("dxinfo.dat", veltrach::FormatSettings(0, 300, kUnbreakableArmour));
  headless::Call([] {
    veltrach::dxfrmmenu.Show();
    for (int s = 1; s <= veltrach::kSlots; ++s) game.playertype[s] = 1;
    // Start Game loads the battle window; its frame loop would only start on the next tick.
    veltrach::dxfrmmenu.cmdstart_Click();
  });
  SetColourKeys();
  game.gamestarted = 1;

  // Some play, so that tanks stand and face where battles take them: the turning tick comes
  // every other frame and the guns reload every 18 frames, as at 300 ms.
  for (int frame = 1; frame <= 240; ++frame) {
    RunFrameStages();
    if (frame % 2 == 0) veltrach::dxfrmmain.timerturn_Timer();
    if (frame % 18 == 0) {
      for (int16_t s = 1; s <= veltrach::kSlots; ++s) veltrach::dxfrmmain.timerreload_Timer(s);
    }
  }
  testing_support::ApplyPendingInput();

  // Shells in flight all over the field, from every tank, at every speed a tank can give them;
  // far enough from the edges that none leaves during a run of frames.
  std::mt19937 random(2024);
  auto between = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  auto fill_shells = [&](int first, int last) {
    for (int i = first; i <= last; ++i) {
      game.shellheading[i] = static_cast<int16_t>(between(1, veltrach::kHeadings));
      // Never inside a tank: such a shell would hit at once and leave the pool.
      bool clear = false;
      while (!clear) {
        game.shellx[i] = static_cast<float>(between(150, 650));
        game.shelly[i] = static_cast<float>(between(150, 450));
        clear = true;
        for (int s = 1; s <= veltrach::kSlots; ++s) {
          if (std::abs(game.shellx[i] - game.tankx[s]) < 60 &&
              std::abs(game.shelly[i] - game.tanky[s]) < 60) {
            clear = false;
          }
        }
      }
      game.shellowner[i] = static_cast<int16_t>(between(1, veltrach::kSlots));
      game.shellspeed[i] = static_cast<int16_t>(180 + between(-51, 101));
    }
  };
  game.shellheading.fill(0);
  fill_shells(0, kShellsInFlight - 1);
  for (int s = 1; s <= veltrach::kSlots; ++s) {
    game.loaded[s] = s == 1 ? 1 : 0;
    game.keyfire[s] = 1;
  }
  SavedState() = game;
  fill_shells(kShellsInFlight, veltrach::kMaxShells);
  SavedFullPool() = game;
  game = SavedState();
}

const veltrach::BattleState& Snapshot() {
  return SavedState();
}

const veltrach::BattleState& FullPoolSnapshot() {
  return SavedFullPool();
}

void RunFrameStages() {
  // What the window's handlers added since the last frame is this frame's input.
  static std::vector<veltrach::InputItem> input;
  static veltrach::Effects fx;
  input.swap(veltrach::dxfrmmain.pending);
  veltrach::dxfrmmain.pending.clear();
  veltrach::RunFrame(game, input, fx, {.draw = true, .present = false, .idle = false});
}

void RunSimulationStages() {
  static veltrach::Effects fx;
  veltrach::StepBattle(game, {}, fx);
}

void Finish() {
  testing_support::ResetProgram();
}

}  // namespace bench
