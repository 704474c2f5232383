// Target choice: the bins of a draw, the retry, the early exit, the timer, and a fair choice.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "battle/dxfrmmain.h"
#include "battle/dxfrmwin.h"
#include "battle/game.h"
#include "sim/random.h"
#include "sim/steering.h"
#include "support/case_name.h"
#include "support/harness.h"
#include "toolkit/headless/headless.h"
#include "toolkit/toolkit.h"

namespace veltrach {
namespace {

using testing_support::PrintTo;  // cases print as their names

class TargetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::ResetProgram();
    // All eight tanks alive; only `computer` is the computer's, so only it draws.
    game.playertype = {0, 2, 2, 2, 2, 2, 2, 2, 2};
    game.heading = {0, 1, 1, 19, 19, 1, 1, 19, 19};
    SeedRnd(game.rng, 0x5eed);
  }
  void TearDown() override { testing_support::ResetProgram(); }
};

// The bin of a draw, through the same function the choice uses.

struct BinCase {
  const char* name;
  int slot;
  float r;
  int16_t target;
};

class BinTest : public ::testing::TestWithParam<BinCase> {};

TEST_P(BinTest, NamesTheSlotOfItsBin) {
  // The previous target passed is 0, but every r here is in range, so 0 never comes back. Bins are
  // eighths: with m = floor(r * 8) the slot named is (slot + m) % 8 + 1. For example, slot 3 with
  // r 0.2 is bin 1, giving (3 + 1) % 8 + 1 = 5.
  EXPECT_EQ(TargetForDraw(GetParam().slot, GetParam().r, 0), GetParam().target);
}

// Both sides of a bin boundary are checked: 0.125 is bin 1 and names 5, while 0.124999 is bin 0
// and names 4. Slot 3 at 0.625 is bin 5, and (3 + 5) % 8 + 1 wraps round to 1.
INSTANTIATE_TEST_SUITE_P(
    Bins, BinTest,
    ::testing::Values(BinCase{"Slot3_0p2", 3, 0.2F, 5}, BinCase{"Slot3_0p125", 3, 0.125F, 5},
                      BinCase{"Slot3_0p124999", 3, 0.124999F, 4},
                      BinCase{"Slot3_0p875_Itself", 3, 0.875F, 3}, BinCase{"Slot8_0", 8, 0.0F, 1},
                      BinCase{"Slot1_0", 1, 0.0F, 2}, BinCase{"Slot1_0p875_Itself", 1, 0.875F, 1},
                      BinCase{"Slot1_JustBelow1_Itself", 1, std::nextafter(1.0F, 0.0F), 1},
                      BinCase{"Slot3_0p625_WrapsTo1", 3, 0.625F, 1},
                      BinCase{"Slot3_0p75", 3, 0.75F, 2},
                      BinCase{"Slot8_JustBelow0p125", 8, std::nextafter(0.125F, 0.0F), 1},
                      BinCase{"Slot8_0p5", 8, 0.5F, 5}),
    testing_support::CaseName());

// Every bin's two ends, for every slot: the candidates start after the slot and wrap from 8 to 1.
TEST(BinEdgesTest, EveryBinFromItsLowerBoundToJustBelowTheNext) {
  for (int slot = 1; slot <= 8; ++slot) {
    for (int m = 0; m < 8; ++m) {
      const float low = static_cast<float>(m) / 8.0F;
      // nextafter toward 0 gives the largest float below the next bin's lower bound, so this is
      // the last value still in bin m.
      const float high = std::nextafter(static_cast<float>(m + 1) / 8.0F, 0.0F);
      // This is the same formula the bins follow; for example, slot 6 in bin 3 gives (6 + 3) % 8 +
      // 1 = 2. Bin 7 always gives (slot + 7) % 8 + 1, which is the slot itself.
      const int16_t candidate = static_cast<int16_t>((slot + m) % 8 + 1);
      EXPECT_EQ(TargetForDraw(slot, low, 0), candidate) << "slot " << slot << " bin " << m;
      EXPECT_EQ(TargetForDraw(slot, high, 0), candidate) << "slot " << slot << " bin " << m;
    }
  }
}

// A number outside [0, 1) matches no bin and leaves the previous target.
TEST(BinEdgesTest, OutsideTheRangeKeepsThePreviousTarget) {
  for (float r : {1.0F, 1.5F, -0.1F, std::numeric_limits<float>::quiet_NaN(),
                  std::numeric_limits<float>::infinity()}) {
    // NaN and the infinities fall in no bin either; the third argument, 6, comes back unchanged
    // for each value.
    EXPECT_EQ(TargetForDraw(3, r, 6), 6) << r;
  }
}

// The real choice, fed exact draws.

struct DrawCase {
  const char* name;
  int computer;
  std::vector<int> destroyed;
  // This is written into the target before choosing, and it matters only when a draw lands out of
  // range.
  int16_t previous;
  std::vector<float> draws;
  int16_t target;
};

class ChooseWithDrawsTest : public TargetsTest, public ::testing::WithParamInterface<DrawCase> {};

TEST_P(ChooseWithDrawsTest, TakesTheFirstAcceptableDraw) {
  const DrawCase& c = GetParam();
  // Only this slot becomes playertype 1, so it is the only one that draws; every other slot stays
  // 2 from SetUp.
  game.playertype[c.computer] = 1;
  for (int slot : c.destroyed) game.heading[slot] = 0;
  game.target[c.computer] = c.previous;
  // The draws are queued in case order, and the choice takes them from the front.
  for (float r : c.draws) QueueRnd(game.rng, {r});

  ChooseTargets(game, tk::SecondsSinceMidnight());

  EXPECT_EQ(game.target[c.computer], c.target);
  EXPECT_EQ(QueuedRnd(game.rng), 0) << "every queued draw is used, and no more";
}

// In ItselfTwiceThen0, 0.9 and 0.99 are both bin 7 and so slot 3 itself; 0.0 then names 4. In
// AbsentRejected the draws name 4 and 5 (destroyed) and 3 (itself) before 0.76, bin 6, names (3 +
// 6) % 8 + 1 = 2. An out-of-range draw keeps the previous target, which is accepted only if it is
// living: 6 stays when alive, is rejected when destroyed, and 0 is never accepted.
INSTANTIATE_TEST_SUITE_P(
    Choice, ChooseWithDrawsTest,
    ::testing::Values(
        DrawCase{"Slot3_0p2", 3, {}, 0, {0.2F}, 5}, DrawCase{"Slot3_0p125", 3, {}, 0, {0.125F}, 5},
        DrawCase{"Slot3_0p124999", 3, {}, 0, {0.124999F}, 4},
        DrawCase{"Slot3_ItselfRejectedThenAgain", 3, {}, 0, {0.875F, 0.2F}, 5},
        DrawCase{"Slot3_ItselfTwiceThen0", 3, {}, 7, {0.9F, 0.99F, 0.0F}, 4},
        DrawCase{"Slot8_0", 8, {}, 0, {0.0F}, 1}, DrawCase{"Slot1_0", 1, {}, 0, {0.0F}, 2},
        DrawCase{"Slot3_DestroyedRejected", 3, {5}, 0, {0.2F, 0.3F}, 6},
        DrawCase{"Slot3_AbsentRejected", 3, {4, 5}, 0, {0.0F, 0.2F, 0.875F, 0.76F}, 2},
        DrawCase{"Slot3_OutOfRangeKeepsLivingPrevious", 3, {}, 6, {1.0F}, 6},
        DrawCase{"Slot3_OutOfRangeJudgesPreviousAgain", 3, {6}, 6, {1.0F, 0.2F}, 5},
        DrawCase{"Slot3_OutOfRangeNeverChosenBefore", 3, {}, 0, {-0.5F, 0.2F}, 5}),
    testing_support::CaseName());

// Here 1 and 2 are people, 4 is a computer with heading 0 and 5 is empty. The draws are consumed
// in slot order 3, 6, 7, 8, so any other order would hand each slot another slot's draw and change
// the results below.
TEST_F(TargetsTest, DrawsForComputerTanksInSlotOrder) {
  // Computer tanks in 3, 6, 7 and 8; 4 is a destroyed computer tank, 5 is empty.
  game.playertype = {0, 2, 2, 1, 1, 0, 1, 1, 1};
  game.heading = {0, 1, 1, 19, 0, 0, 1, 19, 19};
  game.target[4] = 4;                // destroyed: keeps its old target
  game.target[1] = 8;                // a person's slot: keeps it too
  QueueRnd(game.rng, {0.0F, 0.625F,  // slot 3: names 4, destroyed, so again: names 1
                      0.5F,          // slot 6: names 3
                      0.25F,         // slot 7: names 2
                      0.125F});      // slot 8: names 2

  ChooseTargets(game, tk::SecondsSinceMidnight());

  // Slot 6 with 0.5 is bin 4, giving (6 + 4) % 8 + 1 = 3. Slot 8 with 0.125 is bin 1, giving (8 +
  // 1) % 8 + 1 = 2.
  EXPECT_EQ(game.target[3], 1);
  EXPECT_EQ(game.target[6], 3);
  EXPECT_EQ(game.target[7], 2);
  EXPECT_EQ(game.target[8], 2);
  EXPECT_EQ(game.target[4], 4);
  EXPECT_EQ(game.target[1], 8);
  EXPECT_EQ(QueuedRnd(game.rng), 0);
}

// With fewer than two tanks alive nothing is drawn and nothing changes.

struct EarlyExitCase {
  const char* name;
  PerSlot<int16_t> heading;
};

class EarlyExitTest : public TargetsTest, public ::testing::WithParamInterface<EarlyExitCase> {};

TEST_P(EarlyExitTest, ChangesNothing) {
  // Slot 1 is the only person, and each case leaves at most one tank of any kind alive.
  game.playertype = {0, 2, 1, 1, 1, 1, 1, 1, 1};
  game.heading = GetParam().heading;
  game.target = {0, 0, 5, 1, 2, 3, 4, 5, 6};
  const PerSlot<int16_t> before = game.target;
  // One draw that must still be queued afterwards shows that the exit comes before any draw is
  // taken.
  QueueRnd(game.rng, {0.0F});

  ChooseTargets(game, tk::SecondsSinceMidnight());

  EXPECT_EQ(game.target, before);
  EXPECT_EQ(QueuedRnd(game.rng), 1) << "nothing was drawn";
}

INSTANTIATE_TEST_SUITE_P(
    Choice, EarlyExitTest,
    ::testing::Values(EarlyExitCase{"NoTankAlive", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
                      EarlyExitCase{"OnlyAPersonAlive", {0, 5, 0, 0, 0, 0, 0, 0, 0}},
                      EarlyExitCase{"OnlyAComputerAlive", {0, 0, 0, 0, 0, 0, 12, 0, 0}},
                      EarlyExitCase{"OnlySlot8Alive", {0, 0, 0, 0, 0, 0, 0, 0, 19}}),
    testing_support::CaseName());

// With the real generator.

TEST_F(TargetsTest, OneOtherTankLeftIsEveryonesTarget) {
  // With the real generator the choice retries until it hits the one candidate, so the result is
  // certain even though the number of draws is not.
  game.playertype = {0, 2, 2, 1, 1, 1, 1, 1, 1};
  for (int other : {1, 2, 6}) {
    // Each pass resets every heading, leaving only slot 3 and `other` alive. `other` ranges over
    // people (1, 2) and a computer (6).
    game.heading = {0, 0, 0, 19, 0, 0, 0, 0, 0};
    game.heading[other] = 7;
    ChooseTargets(game, tk::SecondsSinceMidnight());
    EXPECT_EQ(game.target[3], other);
    if (other == 6) {
      EXPECT_EQ(game.target[6], 3) << "two computer tanks chase each other";
    }
  }
}

TEST_F(TargetsTest, NoComputerTankTargetsItselfOrAMissingTank) {
  // Slot 1 is a person and slot 6 is empty, so six slots are computers that draw.
  game.playertype = {0, 2, 1, 1, 1, 1, 0, 1, 1};
  for (int round = 0; round < 200; ++round) {
    // A different mix of living and destroyed tanks each round.
    for (int slot = 1; slot <= kSlots; ++slot) {
      // Because 3 is invertible mod 5, the destroyed slots of a round are exactly those with one
      // remainder mod 5. That is at most two of slots 1 to 8; round 0, for example, destroys only
      // slot 5. So at least five tanks stay alive and the early exit is never taken.
      const bool alive = game.playertype[slot] != 0 && ((round * 7 + slot * 3) % 5 != 0);
      // Using the slot number as the heading only serves to make it nonzero.
      game.heading[slot] = alive ? static_cast<int16_t>(slot) : 0;
    }
    ChooseTargets(game, tk::SecondsSinceMidnight());
    for (int slot = 1; slot <= kSlots; ++slot) {
      if (game.playertype[slot] != 1 || game.heading[slot] == 0) continue;
      const int target = game.target[slot];
      // The bounds are asserted first so that heading[target] below never indexes outside the
      // array.
      ASSERT_GE(target, 1);
      ASSERT_LE(target, 8);
      EXPECT_NE(target, slot) << "round " << round;
      EXPECT_NE(game.heading[target], 0) << "round " << round << " slot " << slot;
    }
    // Moving the clock 3 s between rounds changes the time passed to ChooseTargets.
    headless::AdvanceMs(3000);
  }
}

TEST_F(TargetsTest, PeopleAndDestroyedComputerTanksKeepTheirTargets) {
  game.playertype = {0, 2, 1, 1, 1, 1, 1, 1, 1};
  game.heading = {0, 1, 1, 0, 19, 1, 0, 19, 19};
  game.target = {0, 7, 8, 2, 8, 8, 5, 8, 7};
  // No draws are queued, so the living computers draw from the seeded generator. Only the person
  // and the destroyed computers are checked, since their targets must be untouched.
  ChooseTargets(game, tk::SecondsSinceMidnight());
  EXPECT_EQ(game.target[1], 7);
  EXPECT_EQ(game.target[3], 2);
  EXPECT_EQ(game.target[6], 5);
}

// The choice is uniform among the other living tanks: a chi-square test over many choices made
// from a fixed seed, with the virtual clock frozen or moving on as the target timer would.

struct UniformCase {
  const char* name;
  std::vector<int> destroyed;
  // This is how many ms the virtual clock moves after each choice; 0 keeps it still.
  uint64_t clock_step_ms;
  double critical;  // chi-square at p = 0.001 for (candidates - 1) degrees of freedom
};

class UniformTest : public TargetsTest, public ::testing::WithParamInterface<UniformCase> {};

TEST_P(UniformTest, EveryOtherLivingTankIsEquallyLikely) {
  const UniformCase& c = GetParam();
  // Slot 1 becomes the one computer and every other slot stays a person, so each later slot is a
  // candidate unless the case destroys it.
  game.playertype[1] = 1;
  for (int slot : c.destroyed) game.heading[slot] = 0;
  std::vector<int> candidates;
  // Candidates start at 2 because slot 1 is the chooser.
  for (int slot = 2; slot <= kSlots; ++slot) {
    if (game.heading[slot] != 0) candidates.push_back(slot);
  }

  constexpr int kChoices = 14000;
  // This array is indexed directly by the chosen target slot.
  std::array<int, kSlots + 1> counts{};
  for (int i = 0; i < kChoices; ++i) {
    ChooseTargets(game, tk::SecondsSinceMidnight());
    ++counts[game.target[1]];
    headless::AdvanceMs(c.clock_step_ms);
  }

  // With 14000 choices the expected count per candidate is 2000 for seven candidates, 3500 for
  // four and 7000 for two.
  const double expected = static_cast<double>(kChoices) / static_cast<double>(candidates.size());
  double chi_square = 0;
  int counted = 0;
  for (int slot : candidates) {
    // This is Pearson's statistic: the sum of (observed − expected)² / expected, taken over the
    // candidates only.
    chi_square += (counts[slot] - expected) * (counts[slot] - expected) / expected;
    counted += counts[slot];
  }
  // Slots that are not candidates are left out of counted, so any choice of the chooser itself, a
  // destroyed slot or 0 makes this fall short of kChoices.
  EXPECT_EQ(counted, kChoices) << "only living others are ever chosen";
  EXPECT_LT(chi_square, c.critical);
}

// The critical values follow the degrees of freedom: seven candidates give 6, four give 3 and two
// give 1.
INSTANTIATE_TEST_SUITE_P(
    Choice, UniformTest,
    ::testing::Values(UniformCase{"SevenOthersClockMoving", {}, 3000, 22.458},
                      UniformCase{"SevenOthersClockFrozen", {}, 0, 22.458},
                      UniformCase{"FourOthersClockMoving", {3, 5, 8}, 3000, 16.266},
                      UniformCase{"TwoOthersClockFrozen", {2, 3, 4, 5, 6}, 0, 10.828}),
    testing_support::CaseName());

// The target timer.

TEST_F(TargetsTest, TimerChoosesAgainEvenBeforePlayBegins) {
  // Slot 3 is the computer, and the timer chooses even with gamestarted 0. The draw 0.5 is bin 4,
  // which names (3 + 4) % 8 + 1 = 8.
  game.playertype[3] = 1;
  game.gamestarted = 0;
  QueueRnd(game.rng, {0.5F});
  testing_support::Handle([&] { dxfrmmain.timeraichangetarget_Timer(); });
  EXPECT_EQ(game.target[3], 8);
  EXPECT_EQ(QueuedRnd(game.rng), 0);
}

TEST_F(TargetsTest, TimerDoesNothingWhileTheResultBoxIsVisible) {
  game.playertype[3] = 1;
  game.target[3] = 2;
  QueueRnd(game.rng, {0.5F});
  // While dxfrmwin is shown, the timer takes no draw, so the draw stays queued and the target
  // stays 2.
  dxfrmwin.Show();
  testing_support::Handle([&] { dxfrmmain.timeraichangetarget_Timer(); });
  EXPECT_EQ(game.target[3], 2);
  EXPECT_EQ(QueuedRnd(game.rng), 1);
}

}  // namespace
}  // namespace veltrach
