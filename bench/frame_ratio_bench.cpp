// A battle frame set against one memcpy of an 800 x 600 x 16-bit picture, the two timed in turn
// within each run so that both see the same load on a shared machine; the ratio is taken per
// repetition, and the summary reports its median. A frame here is what the frame loop does
// between two presents: its stages, then the flip's swap of the back buffer with the primary
// surface (two buffers in turn, as on screen), without handing the picture to the backend.
#include <benchmark/benchmark.h>

#include <cstring>
#include <utility>
#include <vector>

#include "battle/game.h"
#include "battle_setup.h"
#include "display/drawing.h"

namespace {

constexpr size_t kFrameBytes = 800 * 600 * 2;
constexpr int kFramesPerRun = 10;

void BM_FrameVsMemcpy(benchmark::State& state) {
  bench::PrepareBattle();
  const veltrach::BattleState& snapshot = bench::Snapshot();
  std::vector<char> from(kFrameBytes, 1);
  std::vector<char> to(kFrameBytes, 0);
  double frame_seconds = 0;
  double memcpy_seconds = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    veltrach::game = snapshot;
    double start = bench::ThreadSeconds();
    for (int frame = 0; frame < kFramesPerRun; ++frame) {
      bench::RunFrameStages();
      std::swap(*veltrach::primarysurface, *veltrach::backbuffer);
    }
    const double frames = bench::ThreadSeconds() - start;
    start = bench::ThreadSeconds();
    for (int copy = 0; copy < kFramesPerRun; ++copy) {
      std::memcpy(to.data(), from.data(), kFrameBytes);
      benchmark::DoNotOptimize(to.data());
      benchmark::ClobberMemory();
    }
    const double copies = bench::ThreadSeconds() - start;
    state.SetIterationTime(frames / kFramesPerRun);
    frame_seconds += frames;
    memcpy_seconds += copies;
    ++runs;
  }
  bench::Finish();
  const double per_run = static_cast<double>(runs * kFramesPerRun);
  state.counters["frame_ns"] = frame_seconds / per_run * 1e9;
  state.counters["memcpy_ns"] = memcpy_seconds / per_run * 1e9;
  state.counters["ratio"] = memcpy_seconds > 0 ? frame_seconds / memcpy_seconds : 0;
}
BENCHMARK(BM_FrameVsMemcpy)->UseManualTime()->Unit(benchmark::kNanosecond);

}  // namespace
