// What the battle as a value costs: one step of the rules (200 shells in flight, and the pool
// full), a copy of the whole value, and a rollback of 15 frames (the value restored, then 15
// steps with nothing drawn), the most an online battle ever steps again in one frame. Timed by
// this thread's processor time, as frame_bench times the memcpy of a frame they are set against.
#include <benchmark/benchmark.h>

#include "battle/game.h"
#include "battle_setup.h"
#include "sim/step.h"

namespace {

using veltrach::BattleState;

constexpr int kStepsPerRun = 10;
constexpr int kRollbackFrames = 15;

const BattleState& Prepared(bool full_pool) {
  bench::PrepareBattle();
  return full_pool ? bench::FullPoolSnapshot() : bench::Snapshot();
}

void BM_Step(benchmark::State& state) {
  const BattleState& start = Prepared(state.range(0) != 0);
  static veltrach::Effects fx;
  BattleState b;
  for (auto _ : state) {
    b = start;
    const double begin = bench::ThreadSeconds();
    for (int i = 0; i < kStepsPerRun; ++i) veltrach::StepBattle(b, {}, fx);
    state.SetIterationTime((bench::ThreadSeconds() - begin) / kStepsPerRun);
    benchmark::DoNotOptimize(b.shellx.data());
  }
  // Every run names the value's size: the CSV report refuses a counter that some runs lack.
  state.counters["bytes"] = sizeof(BattleState);
  bench::Finish();
}
// 0: 200 shells in flight; 1: every place of the pool taken.
BENCHMARK(BM_Step)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kNanosecond);

void BM_CopyValue(benchmark::State& state) {
  const BattleState& start = Prepared(true);
  static BattleState copy;
  for (auto _ : state) {
    copy = start;
    benchmark::DoNotOptimize(&copy);
    benchmark::ClobberMemory();
  }
  state.counters["bytes"] = sizeof(BattleState);
  bench::Finish();
}
BENCHMARK(BM_CopyValue)->Unit(benchmark::kNanosecond);

void BM_Rollback15(benchmark::State& state) {
  const BattleState& kept = Prepared(true);
  static veltrach::Effects fx;
  static BattleState b;
  for (auto _ : state) {
    b = kept;
    for (int i = 0; i < kRollbackFrames; ++i) veltrach::StepBattle(b, {}, fx);
    benchmark::DoNotOptimize(b.shellx.data());
  }
  state.counters["bytes"] = sizeof(BattleState);
  bench::Finish();
}
BENCHMARK(BM_Rollback15)->Unit(benchmark::kNanosecond);

}  // namespace
