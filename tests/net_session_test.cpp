// Online games on the simulated network: joining and the lobby, battles that every machine
// agrees on, what a machine may and may not say, a machine that falls silent and comes back, and
// a battle put right after a machine disagrees.
#include <gtest/gtest.h>

#include "support/lan.h"

namespace veltrach::net {
namespace {

using headless::LinkConditions;
using testing_support::Lan;

TEST(SessionTest, TwoMachinesPlayTheSameBattle) {
  Lan lan;
  lan.SetUp(1, {{}, {.delay_ms = 25}});
  lan.Play(10);
  EXPECT_GT(lan.CommonFrames(), 400U);
  std::cout << "frames " << lan.CommonFrames() << " rollbacks " << lan.session(1).engine_stats().rollbacks << " deepest " << lan.session(1).engine_stats().deepest << " up " << lan.UpRate(1) << " down " << lan.DownRate(1) << " late " << lan.session(0).stats().late_inputs << " host rollbacks " << lan.session(0).engine_stats().rollbacks << " host frame " << lan.session(0).Battle().frame << " joiner frame " << lan.session(1).Battle().frame << " sealed " << lan.session(1).Confirmed().frame << "\n";
  EXPECT_EQ(lan.Disagreement(), "");
  for (int i = 0; i < lan.count(); ++i) {
    EXPECT_EQ(lan.session(i).stats().stalls, 0U) << "machine " << i;
    for (const auto& [why, n] : lan.session(i).stats().refused) {
      ADD_FAILURE() << "machine " << i << " refused " << n << " messages " << why;
    }
  }
}

}  // namespace
}  // namespace veltrach::net
