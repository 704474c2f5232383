#include "support/net_goals.h"

#include <gtest/gtest.h>

#include "support/lan.h"

namespace testing_support {

namespace {

constexpr double kSeconds = 12.0;
constexpr double kJoinerUp = 4096;  // bytes a second, a machine with one person
constexpr double kJoinerDown = 8192;
constexpr double kHostUp = 65536;  // with seven machines

}  // namespace

std::vector<NetCase> NetCases(int machines, std::vector<uint32_t> round_trips) {
  std::vector<NetCase> cases;
  for (uint32_t rtt : round_trips) {
    for (uint32_t jitter : {0U, 30U}) {
      for (uint32_t loss : {0U, 2U, 10U}) {
        cases.push_back({std::to_string(machines) + "Machines" + std::to_string(rtt) + "ms" +
                             "Jitter" + std::to_string(jitter) + "Loss" + std::to_string(loss),
                         machines, rtt, jitter, loss});
      }
    }
  }
  return cases;
}

void CheckNetGoals(const NetCase& c) {
  Lan lan(c.round_trip_ms * 100 + c.jitter_ms * 10 + c.loss_percent);
  // Each joiner's link carries the whole round trip to the host; the host's is quick.
  headless::LinkConditions host;
  host.delay_ms = 0;
  headless::LinkConditions joiner;
  joiner.delay_ms = c.round_trip_ms / 2;
  joiner.jitter_ms = c.jitter_ms;
  joiner.loss = c.loss_percent / 100.0;
  joiner.reorder = 0.10;
  joiner.duplicate = 0.05;
  std::vector<headless::LinkConditions> links{host};
  for (int i = 1; i < c.machines; ++i) links.push_back(joiner);
  lan.SetUp(c.machines - 1, links);
  lan.Play(kSeconds);

  const uint32_t frames = lan.CommonFrames();
  EXPECT_GT(frames, static_cast<uint32_t>(kSeconds * 60 * 0.8)) << "frames sealed everywhere";
  EXPECT_EQ(lan.Disagreement(), "");
  for (int i = 0; i < lan.count(); ++i) {
    SCOPED_TRACE("machine " + std::to_string(i));
    const auto& stats = lan.session(i).stats();
    EXPECT_EQ(stats.desyncs, 0U) << "a desync where there was none";
    for (const auto& [why, n] : stats.refused) ADD_FAILURE() << n << " messages refused: " << why;
    if (c.round_trip_ms <= 150) {
      EXPECT_EQ(stats.stalls, 0U) << "stalls, the first at frame " << lan.session(i).first_stall();
    }
    EXPECT_LE(lan.session(i).engine_stats().deepest, 15U);
    // At 150 ms as the link is (no jitter, little loss); a tenth of the messages lost costs
    // their repeat a frame later, and the 99th percentile a frame or two more (see README).
    if (c.round_trip_ms == 150 && c.jitter_ms == 0 && c.loss_percent <= 2) {
      EXPECT_LE(lan.RollbackDepthAt(i, 0.99), 8U) << "rollback depth, 99th percentile";
    }
    if (i > 0) {
      EXPECT_LE(lan.UpRate(i), kJoinerUp) << "bytes a second up";
      EXPECT_LE(lan.DownRate(i), kJoinerDown) << "bytes a second down";
    }
  }
  if (c.machines == 8) {
    EXPECT_LE(lan.UpRate(0), kHostUp) << "the host's bytes a second up";
  }
  ::testing::Test::RecordProperty("frames", static_cast<int>(frames));
}

}  // namespace testing_support
