// What an online battle costs: eight machines with one person each on the simulated network
// (50 ms round trip to the host, no loss), played for 20 s of battle. The figures are the bytes a
// second a joiner sends and receives and the host sends (the same on every run: the network and
// the people are seeded), and the processor time of one machine's frame of online play: its
// session's messages, sealing, prediction and every rollback, per machine and frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "battle_setup.h"
#include "support/lan.h"

namespace {

constexpr double kSeconds = 20;
constexpr int kJoiners = 7;

void BM_OnlineBattle(benchmark::State& state) {
  double up = 0;
  double down = 0;
  double host_up = 0;
  for (auto _ : state) {
    testing_support::Lan lan(50);
    headless::LinkConditions host;
    host.delay_ms = 0;
    headless::LinkConditions joiner;
    joiner.delay_ms = 25;
    std::vector<headless::LinkConditions> links{host};
    links.resize(kJoiners + 1, joiner);
    links[0] = host;
    // Armour enough that the battle outlasts the run, as a long one does.
    lan.SetUp(kJoiners, links, 200, 200);
    const double begin = bench::ThreadSeconds();
    lan.Play(kSeconds);
    const double spent = bench::ThreadSeconds() - begin;
    const double frames = std::max<double>(lan.CommonFrames(), 1);
    state.SetIterationTime(spent / frames / lan.count());
    up = 0;
    down = 0;
    for (int i = 1; i < lan.count(); ++i) {
      up = std::max(up, lan.UpRate(i));
      down = std::max(down, lan.DownRate(i));
    }
    host_up = lan.UpRate(0);
  }
  state.counters["joiner_up_bytes_per_s"] = up;
  state.counters["joiner_down_bytes_per_s"] = down;
  state.counters["host_up_bytes_per_s"] = host_up;
}
BENCHMARK(BM_OnlineBattle)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kNanosecond);

}  // namespace
