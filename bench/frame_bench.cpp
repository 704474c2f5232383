// What one frame of a battle costs, set against the cheapest conceivable frame: one memcpy of
// an 800 x 600 x 16-bit picture. Also the wait from Start Game to the first frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "battle/dxfrmmain.h"
#include "battle/game.h"
#include "battle_setup.h"
#include "frontend/dxfrmmenu.h"
#include "frontend/settings.h"
#include "support/harness.h"
#include "toolkit/headless/headless.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kFrameBytes = 800 * 600 * 2;

void BM_MemcpyFrame(benchmark::State& state) {
  std::vector<char> from(kFrameBytes, 1);
  std::vector<char> to(kFrameBytes, 0);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), kFrameBytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kNanosecond);

// Each iteration plays a run of frames from the same battle state, so every run times the same
// work; the copy of the state back is not timed, and the clock is read once per run.
constexpr int kFramesPerRun = 10;

template <void (*Stages)()>
void MeasureFrames(benchmark::State& state) {
  bench::PrepareBattle();
  const veltrach::BattleState& snapshot = bench::Snapshot();
  for (auto _ : state) {
    veltrach::game = snapshot;
    const double start = bench::ThreadSeconds();
    for (int frame = 0; frame < kFramesPerRun; ++frame) Stages();
    state.SetIterationTime((bench::ThreadSeconds() - start) / kFramesPerRun);
  }
  bench::Finish();
}

void BM_Frame(benchmark::State& state) {
  MeasureFrames<bench::RunFrameStages>(state);
}
BENCHMARK(BM_Frame)->UseManualTime()->Unit(benchmark::kNanosecond);

void BM_SimFrame(benchmark::State& state) {
  MeasureFrames<bench::RunSimulationStages>(state);
}
BENCHMARK(BM_SimFrame)->UseManualTime()->Unit(benchmark::kNanosecond);

// Wall-clock time from the click on Start Game to the first frame handed to the backend: the
// battle window's load with its three bitmaps, and the first frame's stages.
void BM_BattleStart(benchmark::State& state) {
  testing_support::ProgramFolder folder;
  folder.WriteFile("dxinfo.dat", veltrach::FormatSettings(0, 300, 20));
  for (auto _ : state) {
    testing_support::ResetProgram();
    headless::SetProgramFolder(folder.path());
    headless::Call([] { veltrach::dxfrmmenu.Show(); });
    Clock::time_point first_frame;
    headless::SetFrameHook([&](uint64_t frame) {
      if (frame != 1) return;
      first_frame = Clock::now();
      headless::KeyDown(27);  // Escape: the battle ends after this frame
    });
    const auto start = Clock::now();
    headless::Click(veltrach::dxfrmmenu, "cmdstart");
    headless::RunUntil([] { return headless::FrameCount() > 0 && !veltrach::dxfrmmain.Loaded(); },
                       10'000);
    if (headless::FrameCount() == 0) {
      state.SkipWithError("the battle never showed a frame");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(first_frame - start).count());
  }
  testing_support::ResetProgram();
}
BENCHMARK(BM_BattleStart)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
