// Converting a battle frame into a window's 32-bit pixels: only where it changed since the frame
// before, as the flip hands it over, against the whole frame. The frames are those of the frame
// benchmarks (eight computer tanks, 200 shells), played by the real stages onto the two buffers
// in turn; only the conversion is timed, by this thread's processor time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "battle/game.h"
#include "battle_setup.h"
#include "display/drawing.h"
#include "toolkit/pixels.h"

namespace {

constexpr int kFramesPerRun = 10;

template <bool kChanged>
void ConvertFrames(benchmark::State& state) {
  const int area_width = static_cast<int>(state.range(0));
  const int area_height = static_cast<int>(state.range(1));
  bench::PrepareBattle();
  const veltrach::BattleState& snapshot = bench::Snapshot();
  std::vector<uint32_t> area(static_cast<size_t>(area_width) * area_height);
  tk::WindowPixels window;
  std::vector<tk::Rect> changes;
  double sent = 0;
  double converted = 0;
  double rects = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    veltrach::game = snapshot;
    double seconds = 0;
    for (int frame = 0; frame < kFramesPerRun; ++frame) {
      bench::RunFrameStages();
      const tk::Surface& shown = *veltrach::primarysurface;
      const tk::Surface& next = *veltrach::backbuffer;
      const bool known = kChanged && tk::Surface::Differences(shown, next, changes);
      const double start = bench::ThreadSeconds();
      const auto& written =
          window.Show(next.pixels(), next.width(), next.height(), next.pitch(),
                      known ? &changes : nullptr, area.data(), area_width, area_height, area_width);
      seconds += bench::ThreadSeconds() - start;
      rects += static_cast<double>(written.size());
      converted += static_cast<double>(window.converted());
      for (const tk::PixelRect& r : written) sent += static_cast<double>(r.width) * r.height;
      std::swap(*veltrach::primarysurface, *veltrach::backbuffer);
    }
    state.SetIterationTime(seconds / kFramesPerRun);
    frames += kFramesPerRun;
  }
  bench::Finish();
  state.counters["pixels"] = frames > 0 ? sent / static_cast<double>(frames) : 0;
  state.counters["converted"] = frames > 0 ? converted / static_cast<double>(frames) : 0;
  state.counters["rects"] = frames > 0 ? rects / static_cast<double>(frames) : 0;
}

void BM_ConvertChanged(benchmark::State& state) {
  ConvertFrames<true>(state);
}
BENCHMARK(BM_ConvertChanged)
    ->Args({800, 600})
    ->Args({1280, 1024})
    ->UseManualTime()
    ->Unit(benchmark::kNanosecond);

void BM_ConvertWhole(benchmark::State& state) {
  ConvertFrames<false>(state);
}
BENCHMARK(BM_ConvertWhole)
    ->Args({800, 600})
    ->Args({1280, 1024})
    ->UseManualTime()
    ->Unit(benchmark::kNanosecond);

}  // namespace
