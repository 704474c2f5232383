// What one battle frame costs apart from the flip: the drawing into the back buffer, the
// motion and shell stages over a busy pool, and the idle stage's yields.
#include <benchmark/benchmark.h>

#include <memory>
#include <utility>

#include "battle/frame.h"
#include "battle/game.h"
#include "display/drawing.h"
#include "toolkit/headless/headless.h"
#include "toolkit/toolkit.h"

namespace {

using namespace veltrach;

// Eight tanks and `shells` shells spread over the pool. The shells stand still between the
// rows of tanks, so the pool stays as busy on every pass.
void SetUpBattle(int shells) {
  game = BattleState{};
  game.maxshells = kMaxShells;
  for (int s = 1; s <= kSlots; ++s) {
    game.heading[s] = static_cast<int16_t>(s * 4);
    game.tankx[s] = kStartX[s];
    game.tanky[s] = kStartY[s];
    game.armour[s] = 30000;
  }
  for (int i = 0; i < shells; ++i) {
    const int index = i * kShellPool / (shells + 1);
    game.shellheading[index] = static_cast<int16_t>(i % 36 + 1);
    game.shellx[index] = 100.0F + static_cast<float>(i % 600);
    game.shelly[index] = 150.0F + static_cast<float>(i % 300);
    game.shellspeed[index] = 0;
    game.shellowner[index] = 1;
  }
  backbuffer = std::make_unique<tk::Surface>(800, 600);
  fieldsurface = std::make_unique<tk::Surface>(800, 600);
  fieldsurface->Fill(0x4208);
  tanksurface = std::make_unique<tk::Surface>(kSheetWidth, kSheetHeight);
  tanksurface->Fill(0x8410);
  tanksurface->SetColourKey(0, 0);
  shellsurface = std::make_unique<tk::Surface>(4, 4);
  shellsurface->Fill(0xFFE0);
  shellsurface->SetColourKey(0, 0);
}

// The tanks as a frame's picture shows them.
const Effects& Picture() {
  static Effects fx;
  fx.tanks_shown = true;
  for (size_t s = 1; s <= kSlots; ++s)
    fx.tanks[s] = {game.heading[s], game.tankx[s], game.tanky[s]};
  return fx;
}

void BM_DrawFieldAndTanks(benchmark::State& state) {
  SetUpBattle(0);
  for (auto _ : state) {
    DrawField();
    DrawTanks(Picture());
    benchmark::DoNotOptimize(std::as_const(*backbuffer).pixels());
  }
}
BENCHMARK(BM_DrawFieldAndTanks);

// The frame without drawing, the flip or the idle yields: the decision, motion and shells.
void BM_MotionAndShellStages(benchmark::State& state) {
  SetUpBattle(static_cast<int>(state.range(0)));
  Effects fx;
  for (auto _ : state) {
    RunFrame(game, {}, fx, {.draw = false, .present = false, .idle = false, .live = false});
    benchmark::DoNotOptimize(game.shellx.data());
  }
}
BENCHMARK(BM_MotionAndShellStages)->Arg(0)->Arg(50)->Arg(400);

// The yields of one idle stage with nothing pending, before and after the first frame-rate tick.
void BM_IdleStage(benchmark::State& state) {
  headless::Reset();
  const auto yields = state.range(0);
  for (auto _ : state) {
    for (int64_t i = 0; i < yields; ++i) tk::DoEvents();
  }
}
BENCHMARK(BM_IdleStage)->Arg(10)->Arg(1010);

}  // namespace
