// The battle's random source: range, replay from a seed, re-seeding from the clock, fairness.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <vector>

#include "sim/random.h"
#include "support/harness.h"
#include "toolkit/headless/headless.h"
#include "toolkit/toolkit.h"

namespace veltrach {
namespace {

class RandomTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::ResetProgram();
    SeedRnd(game.rng, 12345);
  }
  void TearDown() override { testing_support::ResetProgram(); }

  static std::vector<float> Draws(int n) {
    std::vector<float> draws;
    for (int i = 0; i < n; ++i) draws.push_back(Rnd(game.rng));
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
  SeedRnd(game.rng, 99);
  const std::vector<float> first = Draws(100);
  SeedRnd(game.rng, 99);
  EXPECT_EQ(Draws(100), first);
  SeedRnd(game.rng, 100);
  EXPECT_NE(Draws(100), first);
}

TEST_F(RandomTest, RandomizeMixesTheClockIntoTheState) {
  SeedRnd(game.rng, 7);
  const float unmixed = Rnd(game.rng);

  SeedRnd(game.rng, 7);
  Randomize(game.rng, 1234.5F);
  const float mixed = Rnd(game.rng);
  EXPECT_NE(mixed, unmixed);

  // The same reading from another state leads elsewhere: the reading does not replace the state.
  SeedRnd(game.rng, 8);
  Randomize(game.rng, 1234.5F);
  EXPECT_NE(Rnd(game.rng), mixed);

  // And from the same state it leads to the same place.
  SeedRnd(game.rng, 7);
  Randomize(game.rng, 1234.5F);
  EXPECT_EQ(Rnd(game.rng), mixed);
}

// The reading a target draw mixes in: the window's target tick takes it from the toolkit's clock.
TEST_F(RandomTest, TheClockReadsSecondsSinceMidnight) {
  headless::AdvanceMs(45'296'250);  // 12:34:56.25
  EXPECT_EQ(tk::SecondsSinceMidnight(), 45296.25F);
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
    Randomize(game.rng, tk::SecondsSinceMidnight());
    seen.insert(Rnd(game.rng));
  }
  EXPECT_GT(seen.size(), 9900U);
}

// Uniform over sixteen equal bins: chi-square below its p = 0.001 value for 15 degrees of freedom.
TEST_F(RandomTest, DrawsAreUniform) {
  constexpr int kBins = 16;
  constexpr int kDraws = 160000;
  std::array<int, kBins> counts{};
  for (int i = 0; i < kDraws; ++i) {
    Randomize(game.rng, tk::SecondsSinceMidnight());
    ++counts[static_cast<size_t>(Rnd(game.rng) * kBins)];
    headless::AdvanceMs(1);
  }
  const double expected = static_cast<double>(kDraws) / kBins;
  double chi_square = 0;
  for (int count : counts) chi_square += (count - expected) * (count - expected) / expected;
  EXPECT_LT(chi_square, 37.697);
}

TEST_F(RandomTest, QueuedDrawsComeFirstAndLeaveTheGeneratorAlone) {
  SeedRnd(game.rng, 3);
  const std::vector<float> generated = Draws(2);
  SeedRnd(game.rng, 3);
  QueueRnd(game.rng, {0.875F, 0.125F});
  EXPECT_EQ(QueuedRnd(game.rng), 2);
  EXPECT_EQ(Rnd(game.rng), 0.875F);
  EXPECT_EQ(Rnd(game.rng), 0.125F);
  EXPECT_EQ(QueuedRnd(game.rng), 0);
  EXPECT_EQ(Draws(2), generated);
}

TEST_F(RandomTest, ReseedingLeavesQueuedDrawsWaiting) {
  QueueRnd(game.rng, {0.5F});
  Randomize(game.rng, tk::SecondsSinceMidnight());
  Randomize(game.rng, 42.0F);
  EXPECT_EQ(QueuedRnd(game.rng), 1);
  EXPECT_EQ(Rnd(game.rng), 0.5F);
}

}  // namespace
}  // namespace veltrach
