// The battle's random source: range, replay from a seed, re-seeding from the clock, fairness.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <vector>

#include "players/random.h"
#include "support/harness.h"
#include "toolkit/headless/headless.h"
#include "toolkit/toolkit.h"

namespace veltrach {
namespace {

class RandomTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::ResetProgram();
    SeedRnd(12345);
  }
  void TearDown() override { testing_support::ResetProgram(); }

  static std::vector<float> Draws(int n) {
    std::vector<float> draws;
    for (int i = 0; i < n; ++i) draws.push_back(Rnd());
    return draws;
  }
};

TEST_F(RandomTest, DrawsLieInZeroToOne) {
  float lowest = 1, highest = 0;
  for (float r : Draws(200000)) {
    ASSERT_GE(r, 0.0F);
    ASSERT_LT(r, 1.0F);
    lowest = std::min(lowest, r);
    highest = std::max(highest, r);
  }
  EXPECT_LT(lowest, 0.001F);
  EXPECT_GT(highest, 0.999F);
}

TEST_F(RandomTest, TheSameSeedReplaysTheSameDraws) {
  SeedRnd(99);
  const std::vector<float> first = Draws(100);
  SeedRnd(99);
  EXPECT_EQ(Draws(100), first);
  SeedRnd(100);
  EXPECT_NE(Draws(100), first);
}

TEST_F(RandomTest, RandomizeMixesTheClockIntoTheState) {
  SeedRnd(7);
  const float unmixed = Rnd();

  SeedRnd(7);
  Randomize(1234.5F);
  const float mixed = Rnd();
  EXPECT_NE(mixed, unmixed);

  // The same reading from another state leads elsewhere: the reading does not replace the state.
  SeedRnd(8);
  Randomize(1234.5F);
  EXPECT_NE(Rnd(), mixed);

  // And from the same state it leads to the same place.
  SeedRnd(7);
  Randomize(1234.5F);
  EXPECT_EQ(Rnd(), mixed);
}

TEST_F(RandomTest, RandomizeReadsTheToolkitClock) {
  headless::AdvanceMs(45'296'250);  // 12:34:56.25
  EXPECT_EQ(tk::SecondsSinceMidnight(), 45296.25F);

  SeedRnd(7);
  Randomize();
  const float from_clock = Rnd();
  SeedRnd(7);
  Randomize(45296.25F);
  EXPECT_EQ(Rnd(), from_clock);
}

TEST_F(RandomTest, SecondsSinceMidnightStartAgainEachDay) {
  headless::AdvanceMs(86'400'000 + 1'500);
  EXPECT_EQ(tk::SecondsSinceMidnight(), 1.5F);
}

// Re-seeding before every draw within one clock reading must not bring back the same number, or
// a rejected target would be drawn again for ever.
TEST_F(RandomTest, ReseedingWithAFrozenClockKeepsDrawing) {
  std::set<float> seen;
  for (int i = 0; i < 10000; ++i) {
    Randomize();
    seen.insert(Rnd());
  }
  EXPECT_GT(seen.size(), 9900U);
}

// Uniform over sixteen equal bins: chi-square below its p = 0.001 value for 15 degrees of freedom.
TEST_F(RandomTest, DrawsAreUniform) {
  constexpr int kBins = 16;
  constexpr int kDraws = 160000;
  std::array<int, kBins> counts{};
  for (int i = 0; i < kDraws; ++i) {
    Randomize();
    ++counts[static_cast<size_t>(Rnd() * kBins)];
    headless::AdvanceMs(1);
  }
  const double expected = static_cast<double>(kDraws) / kBins;
  double chi_square = 0;
  for (int count : counts) chi_square += (count - expected) * (count - expected) / expected;
  EXPECT_LT(chi_square, 37.697);
}

TEST_F(RandomTest, QueuedDrawsComeFirstAndLeaveTheGeneratorAlone) {
  SeedRnd(3);
  const std::vector<float> generated = Draws(2);
  SeedRnd(3);
  QueueRnd({0.875F, 0.125F});
  EXPECT_EQ(QueuedRnd(), 2);
  EXPECT_EQ(Rnd(), 0.875F);
  EXPECT_EQ(Rnd(), 0.125F);
  EXPECT_EQ(QueuedRnd(), 0);
  EXPECT_EQ(Draws(2), generated);
}

TEST_F(RandomTest, ReseedingLeavesQueuedDrawsWaiting) {
  QueueRnd({0.5F});
  Randomize();
  Randomize(42.0F);
  EXPECT_EQ(QueuedRnd(), 1);
  EXPECT_EQ(Rnd(), 0.5F);
}

}  // namespace
}  // namespace veltrach
