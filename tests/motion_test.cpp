// Tank motion: the heading step table, speeds, the step along a heading, the field's edges,
// tank against tank, and the knock-back.
#include <gtest/gtest.h>

#include <string>

#include "battle/frame.h"
#include "battle/game.h"
#include "sim/motion.h"
#include "support/case_name.h"

namespace veltrach {
namespace {

using testing_support::PrintTo;  // cases print as their names

// Shared fixture for the tests that need a battle. `game` is reached from static members, so it is
// not a field of each test object. SetUp puts it back to a default `BattleState` before every
// test, so no positions, speeds or knock-back carry from one test into the next.
class Motion : public ::testing::Test {
 protected:
  void SetUp() override { game = BattleState{}; }

  // One slot's tank, living, at rest unless told otherwise.
  static void Place(int slot, float x, float y, int16_t heading, float speed = 0,
                    float knockback = 0) {
    // Only position, heading, speed and knock-back are set. `lastx`/`lasty` and the drive keys
    // keep whatever the test or the reset left.
    game.tankx[slot] = x;
    game.tanky[slot] = y;
    game.heading[slot] = heading;
    game.speed[slot] = speed;
    game.knockback[slot] = knockback;
  }

  // One frame of the real frame procedure, with nothing drawn or shown. A tank parked far from
  // the others in slot 8 keeps the battle undecided, so the frame runs on past the decision.
  static void Frame() {
    // A heading of 0 marks a slot with no living tank. The parked tank is added only then, so a
    // test that placed its own slot 8 keeps it.
    if (game.heading[8] == 0) Place(8, 700, 500, 1);
    Effects fx;
    // No input items are passed and every display flag is off, so the frame only steps the
    // battle's rules.
    RunFrame(game, {}, fx, {.draw = false, .present = false, .idle = false, .live = false});
  }
};

// The table follows one pattern over the divisors 20, 22, 25, 27, 29, 35, 50, 60, 100: write
// heading - 1 as 9q + r; quarters 0 and 2 take divisor r on y and 9 - r on x, quarters 1 and 3
// swap the axes; the quarter fixes the signs.
TEST(HeadingStepTable, FollowsTheQuarterPattern) {
  // Headings run in 4 quarters of 9. For example, heading 4 gives q = 0, r = 3: y takes 27 and x
  // takes kDivisors[6] = 50. At speed 27 that is 27/27 = 1 pixel on y and 27/50 = 0.54 on x, as
  // the ThirtyDegrees move case expects.
  constexpr int kDivisors[10] = {20, 22, 25, 27, 29, 35, 50, 60, 100, 0};
  constexpr int kYSign[4] = {-1, +1, +1, -1};
  constexpr int kXSign[4] = {+1, +1, -1, -1};
  for (int16_t h = 1; h <= kHeadings; ++h) {
    SCOPED_TRACE("heading " + std::to_string(h));
    const int q = (h - 1) / 9;
    const int r = (h - 1) % 9;
    const int first = kDivisors[r];
    // r = 0 is a heading along an axis: the second divisor is 0, so that axis gets no step.
    const int second = r == 0 ? 0 : kDivisors[9 - r];
    const bool swapped = q == 1 || q == 3;
    // The table is indexed by the heading itself, so it needs at least kHeadings + 1 entries.
    const HeadingStep& step = kHeadingSteps[static_cast<size_t>(h)];
    EXPECT_EQ(step.ydivisor, swapped ? second : first);
    EXPECT_EQ(step.xdivisor, swapped ? first : second);
    // An axis with divisor 0 never moves, so its sign is left unchecked.
    if (step.ydivisor != 0) {
      EXPECT_EQ(step.ysign, kYSign[q]);
    }
    if (step.xdivisor != 0) {
      EXPECT_EQ(step.xsign, kXSign[q]);
    }
  }
}

// Valid headings are 1 to 36 inclusive. Heading 0 is the no-tank mark, and both ends are checked
// on each side.
TEST(HeadingStepTable, HeadingsOutsideOneToThirtySixAreOutOfRange) {
  EXPECT_FALSE(IsHeading(0));
  EXPECT_FALSE(IsHeading(37));
  EXPECT_FALSE(IsHeading(-1));
  EXPECT_TRUE(IsHeading(1));
  EXPECT_TRUE(IsHeading(36));
}

// `speed` is the value before one UpdateSpeeds call, `forward`/`reverse` are the held keys, and
// `expected` is the value after.
struct SpeedCase {
  std::string name;
  float speed;
  uint8_t forward, reverse;
  float expected;
};

class UpdateSpeedsTest : public Motion, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(UpdateSpeedsTest, FollowsTheDriveRequests) {
  const SpeedCase& c = GetParam();
  // Slots run from 1 to kSlots. Every slot gets the same case, so one wrong slot shows up by its
  // number.
  for (int s = 1; s <= kSlots; ++s) {
    game.speed[s] = c.speed;
    game.keyforward[s] = c.forward;
    game.keyreverse[s] = c.reverse;
  }
  UpdateSpeeds(game);
  // Living or not, every slot is visited.
  for (int s = 1; s <= kSlots; ++s) EXPECT_EQ(game.speed[s], c.expected) << "slot " << s;
}

// Forward adds 1, capped at 101. Reverse subtracts 1, capped at -51. Both keys or neither leave
// the speed as it is. Forward while reversing is the same +1 step, -30 to -29, with no jump to
// zero.
INSTANTIATE_TEST_SUITE_P(Speeds, UpdateSpeedsTest,
                         ::testing::Values(SpeedCase{"ForwardFromRest", 0, 1, 0, 1},
                                           SpeedCase{"ForwardToTopSpeed", 100, 1, 0, 101},
                                           SpeedCase{"ForwardAtTopSpeed", 101, 1, 0, 101},
                                           SpeedCase{"ForwardWhileReversing", -30, 1, 0, -29},
                                           SpeedCase{"ReverseFromRest", 0, 0, 1, -1},
                                           SpeedCase{"ReverseToTopReverse", -50, 0, 1, -51},
                                           SpeedCase{"ReverseAtTopReverse", -51, 0, 1, -51},
                                           SpeedCase{"BothHeld", 40, 1, 1, 40},
                                           SpeedCase{"NeitherHeld", 40, 0, 0, 40}),
                         testing_support::CaseName());

// After frame n the speed is min(n, 101), so the last 19 of the 120 frames check that it holds at
// the cap.
TEST_F(Motion, HoldingForwardClimbsOnePerFrameToOneHundredAndOne) {
  game.keyforward[1] = 1;
  for (int frame = 1; frame <= 120; ++frame) {
    UpdateSpeeds(game);
    EXPECT_EQ(game.speed[1], static_cast<float>(std::min(frame, 101)));
  }
}

struct MoveCase {
  std::string name;
  int16_t heading;
  float speed, knockback;
  float x, y;
  float expected_x, expected_y;
};

class MoveTanksTest : public Motion, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(MoveTanksTest, StepsAlongTheHeading) {
  const MoveCase& c = GetParam();
  // The step is speed plus knock-back, divided by the axis divisor, times the axis sign. For
  // heading 6 (y 35, x 29) with 2 - 7 = -5: y gains 5/35 and x loses 5/29.
  Place(3, c.x, c.y, c.heading, c.speed, c.knockback);
  MoveTanks(game);
  EXPECT_EQ(game.tankx[3], c.expected_x);
  EXPECT_EQ(game.tanky[3], c.expected_y);
}

// Knock-back counts like speed. For example, heading 1 with -40 gives -40/20 = -2 pixels times
// y-sign -1, which is 2 pixels down. Headings 0 and 37 fail IsHeading and stay put.
INSTANTIATE_TEST_SUITE_P(
    Headings, MoveTanksTest,
    ::testing::Values(MoveCase{"UpAtTwentyIsOnePixel", 1, 20, 0, 200, 100, 200, 99},
                      MoveCase{"RightAtOneHundredIsFivePixels", 10, 100, 0, 200, 100, 205, 100},
                      MoveCase{"DownAtTwenty", 19, 20, 0, 200, 100, 200, 101},
                      MoveCase{"LeftAtTwenty", 28, 20, 0, 200, 100, 199, 100},
                      MoveCase{"ThirtyDegreesAtTwentySeven", 4, 27, 0, 200, 100, 200.54F, 99},
                      MoveCase{"KnockBackPushesAlongTheHeading", 1, 0, -40, 200, 100, 200, 102},
                      MoveCase{"SpeedAndKnockBackAdd", 19, 20, 20, 200, 100, 200, 102},
                      MoveCase{"ReversingMovesBackwards", 10, -51, 0, 200, 100, 197.45F, 100},
                      // Worked at double precision and rounded once: single-precision steps would
                      // give 100.64285278 on y.
                      MoveCase{"RoundedOnceWhenStored", 6, 2, -7, 200.5F, 100.5F,
                               200.3275909423828F, 100.64286041259766F},
                      MoveCase{"NoHeadingDoesNotMove", 0, 60, 30, 200, 100, 200, 100},
                      MoveCase{"HeadingBeyondTheTableDoesNotMove", 37, 60, 30, 200, 100, 200, 100}),
    testing_support::CaseName());

struct ConfineCase {
  std::string name;
  float x, y, speed, knockback;
  float expected_x, expected_y, expected_speed, expected_knockback;
};

class ConfineTest : public Motion, public ::testing::WithParamInterface<ConfineCase> {};

// Slot 5 with heading 1. Each case is one ConfineToField call.
TEST_P(ConfineTest, HoldsTheCentreInsideTheField) {
  const ConfineCase& c = GetParam();
  Place(5, c.x, c.y, 1, c.speed, c.knockback);
  ConfineToField(game);
  EXPECT_EQ(game.tankx[5], c.expected_x);
  EXPECT_EQ(game.tanky[5], c.expected_y);
  EXPECT_EQ(game.speed[5], c.expected_speed);
  EXPECT_EQ(game.knockback[5], c.expected_knockback);
}

// The centre is held to 32 to 768 on x and 32 to 568 on y, limits included. Crossing any of them
// clamps the centre, zeroes the speed and sets knock-back to minus the speed, replacing any
// knock-back it had. A corner crossing both limits still gives one knock-back of -60, not two.
INSTANTIATE_TEST_SUITE_P(
    Edges, ConfineTest,
    ::testing::Values(ConfineCase{"Inside", 400, 300, 30, 5, 400, 300, 30, 5},
                      ConfineCase{"ExactlyOnEveryLimitIsInside", 768, 568, 30, 5, 768, 568, 30, 5},
                      ConfineCase{"ExactlyOnTheLowLimits", 32, 32, 30, 5, 32, 32, 30, 5},
                      ConfineCase{"PastTheTop", 400, 31, 60, 0, 400, 32, 0, -60},
                      ConfineCase{"PastTheLeft", 31.5F, 300, 60, 0, 32, 300, 0, -60},
                      ConfineCase{"PastTheBottom", 400, 568.25F, 60, 0, 400, 568, 0, -60},
                      ConfineCase{"PastTheRight", 768.5F, 300, 60, 0, 768, 300, 0, -60},
                      ConfineCase{"CornerIsOneKnockBack", 20, 580, 60, 0, 32, 568, 0, -60},
                      ConfineCase{"ReversingIntoAnEdgeIsPushedForwards", 400, 31, -40, 0, 400, 32,
                                  0, 40},
                      ConfineCase{"ReplacesTheKnockBackItHad", 400, 31, 0, -12, 400, 32, 0, 0}),
    testing_support::CaseName());

// Moving up 3 pixels reaches 31, which clamps to 32 with knock-back -60. That knock-back decays to
// -59 within the same frame, so decay comes after the edge.
TEST_F(Motion, BounceOffTheTopEdgeCarriesEightyEightAndAHalfPixels) {
  Place(1, 200, 34, 1, 60);
  Frame();
  EXPECT_EQ(game.tanky[1], 32);
  EXPECT_EQ(game.speed[1], 0);
  EXPECT_EQ(game.knockback[1], -59);
  Frame();
  // The next frame moves by -59/20 = -2.95 times y-sign -1, which is 2.95 pixels down.
  EXPECT_FLOAT_EQ(game.tanky[1], 34.95F);
  // This counts the frame just run. The knock-back falls from -58 by one a frame and reaches 0 on
  // frame 59.
  int frames = 1;
  while (game.knockback[1] != 0) {
    Frame();
    ++frames;
    // Stops a knock-back that never decays from looping forever.
    ASSERT_LT(frames, 100);
  }
  Frame();  // stays put once the knock-back is spent
  EXPECT_EQ(frames, 59);
  // The frames move by 59 + 58 + ... + 1 = 1770 knock-back units at divisor 20, so 88.5 pixels.
  EXPECT_NEAR(game.tanky[1] - 32.0F, 88.5F, 1e-3);
}

struct OverlapCase {
  std::string name;
  float dx, dy;
  bool overlaps;
};

class OverlapTest : public Motion, public ::testing::WithParamInterface<OverlapCase> {};

// Overlap is a box test, under 40 on both axes, not a distance test. The diagonal (30, -30) is
// about 42 apart yet overlaps, while (10, 45) is clear.
TEST_P(OverlapTest, FortyPixelsApartIsClear) {
  const OverlapCase& c = GetParam();
  Place(1, 300, 300, 1, 7);
  Place(2, 300 + c.dx, 300 + c.dy, 1, 9);
  // Values the tank cannot reach by itself, so a restore to the saved position is seen.
  game.lastx[1] = 111;
  game.lasty[1] = 222;
  ResolveTankCollisions(game);
  // An overlapping tank goes back to its saved position, takes minus its speed as knock-back, and
  // stops. A clear one saves where it stands and keeps its speed.
  if (c.overlaps) {
    EXPECT_EQ(game.tankx[1], 111);
    EXPECT_EQ(game.tanky[1], 222);
    EXPECT_EQ(game.knockback[1], -7);
    EXPECT_EQ(game.speed[1], 0);
  } else {
    EXPECT_EQ(game.lastx[1], 300);
    EXPECT_EQ(game.lasty[1], 300);
    EXPECT_EQ(game.speed[1], 7);
    EXPECT_EQ(game.speed[2], 9);
  }
}

INSTANTIATE_TEST_SUITE_P(Pairs, OverlapTest,
                         ::testing::Values(OverlapCase{"ThirtyNineAndAHalfOnX", 39.5F, 0, true},
                                           OverlapCase{"FortyOnX", 40, 0, false},
                                           OverlapCase{"MinusFortyOnX", -40, 0, false},
                                           OverlapCase{"ThirtyNineAndAHalfOnY", 0, -39.5F, true},
                                           OverlapCase{"FortyOnY", 0, 40, false},
                                           OverlapCase{"CloseOnXFarOnY", 10, 45, false},
                                           OverlapCase{"Diagonal", 30, -30, true}),
                         testing_support::CaseName());

TEST_F(Motion, HeadOnTheLowerSlotGivesWayFirst) {
  // Tanks 1 and 2 drive into each other at one pixel a frame each.
  Place(1, 300, 300, 10, 20);
  // Both tanks move at 20/20 = 1 pixel a frame, heading 10 rightwards and heading 28 leftwards.
  Place(2, 342, 300, 28, 20);
  Frame();  // 40 apart: clear, and each saves where it stands
  EXPECT_EQ(game.lastx[1], 301);
  EXPECT_EQ(game.lastx[2], 341);
  Frame();  // 38 apart
  // Tank 1 goes back first; 39 from it, tank 2 still overlaps and goes back too.
  EXPECT_EQ(game.tankx[1], 301);
  EXPECT_EQ(game.tankx[2], 341);
  EXPECT_EQ(game.speed[1], 0);
  EXPECT_EQ(game.speed[2], 0);
  EXPECT_EQ(game.knockback[1], -19);  // minus its speed, then one frame's decay
  EXPECT_EQ(game.knockback[2], -19);
}

// The tanks are 35 apart. Tank 1 is examined first and goes back to 290, 45 from tank 2.
TEST_F(Motion, PushingBackTheFirstOfAPairCanClearTheSecond) {
  Place(1, 300, 300, 10, 20);
  Place(2, 335, 300, 28, 12);
  game.lastx[1] = 290;
  game.lasty[1] = 300;
  game.lastx[2] = 500;
  game.lasty[2] = 500;
  ResolveTankCollisions(game);
  EXPECT_EQ(game.tankx[1], 290);      // 1 overlapped 2 and went back
  // This calls ResolveTankCollisions alone, not a frame, so no decay follows and the knock-back is
  // the full -20.
  EXPECT_EQ(game.knockback[1], -20);  // taking its own speed as knock-back
  EXPECT_EQ(game.tankx[2], 335);      // 45 from where 1 now stands: 2 is clear
  EXPECT_EQ(game.lastx[2], 335);
  EXPECT_EQ(game.speed[2], 12);
  EXPECT_EQ(game.knockback[2], 0);
}

TEST_F(Motion, AClearLowerSlotMakesThePushBackStayPut) {
  // Tank 3 overlaps tank 2; tank 1 is far away and is examined first, so 3's saved position is
  // already where it stands.
  Place(1, 100, 100, 1);
  Place(2, 400, 300, 1);
  Place(3, 420, 300, 10, 15);
  game.lastx[3] = 50;
  game.lasty[3] = 50;
  // Tank 3 overlaps tank 2 by 20, yet it stays at 420 rather than returning to 50.
  ResolveTankCollisions(game);
  EXPECT_EQ(game.tankx[3], 420);
  EXPECT_EQ(game.tanky[3], 300);
  EXPECT_EQ(game.knockback[3], -15);
  EXPECT_EQ(game.speed[3], 0);
}

TEST_F(Motion, ADestroyedTankNeitherMovesNorBlocks) {
  // Heading 0 makes slot 1 destroyed. Its 30 units of knock-back still do not move it.
  Place(1, 300, 300, 0, 0, 30);  // destroyed, with knock-back left
  Place(2, 310, 300, 10, 20);
  // A zero saved x would show if tank 2 were sent back. Instead it moves 1 pixel, 11 from tank 1,
  // as if nothing were there.
  game.lastx[2] = 0;
  Frame();
  EXPECT_EQ(game.tankx[1], 300);
  EXPECT_EQ(game.tankx[2], 311);
  EXPECT_EQ(game.speed[2], 20);
  EXPECT_EQ(game.lastx[1], 0);  // skipped as the outer tank too
}

struct DecayCase {
  std::string name;
  float start;
  float after_one;
  int frames_to_rest;
};

class DecayTest : public Motion, public ::testing::WithParamInterface<DecayCase> {};

// This calls DecayKnockback directly, so slot 8 is just a slot to test and no parked tank is
// involved.
TEST_P(DecayTest, OneUnitTowardsRestPerFrame) {
  const DecayCase& c = GetParam();
  game.knockback[8] = c.start;
  DecayKnockback(game);
  EXPECT_EQ(game.knockback[8], c.after_one);
  int frames = 1;
  // The cap of 200 frames ends a decay that never reaches 0.
  while (game.knockback[8] != 0 && frames < 200) {
    DecayKnockback(game);
    ++frames;
  }
  // For a start of 0 the loop never runs and `frames` stays 1, so that case is mapped to 0 frames.
  EXPECT_EQ(c.start == 0 ? 0 : frames, c.frames_to_rest);
  // At rest, one more decay leaves 0: it never overshoots past zero.
  DecayKnockback(game);
  EXPECT_EQ(game.knockback[8], 0);
}

// -101 is minus the top forward speed, the largest a collision or an edge can turn into
// knock-back, so it takes 101 frames to rest.
INSTANTIATE_TEST_SUITE_P(
    KnockBack, DecayTest,
    ::testing::Values(DecayCase{"FivePositive", 5, 4, 5}, DecayCase{"FiveNegative", -5, -4, 5},
                      DecayCase{"One", 1, 0, 1}, DecayCase{"MinusOne", -1, 0, 1},
                      DecayCase{"AtRest", 0, 0, 0}, DecayCase{"LargestNegative", -101, -100, 101}),
    testing_support::CaseName());

}  // namespace
}  // namespace veltrach
