// Computer steering: the quadrant of the target, the decision for every heading, and the flags it
// writes and leaves alone.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "battle/dxfrmmain.h"
#include "battle/game.h"
#include "sim/steering.h"
#include "support/case_name.h"
#include "support/harness.h"
#include "toolkit/headless/headless.h"
#include "toolkit/toolkit.h"

namespace veltrach {
namespace {

using testing_support::PrintTo;  // cases print as their names

enum class Outcome { Right, Left, Fire, Level };

const char* OutcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::Right:
      return "Right";
    case Outcome::Left:
      return "Left";
    case Outcome::Fire:
      return "Fire";
    case Outcome::Level:
      return "Level";
  }
  return "?";
}

using Runs = std::vector<std::pair<int, int>>;

// The decision windows, written out run by run as the computer is meant to drive.
struct QuadrantRow {
  const char* name;
  float dx, dy;  // where the target stands relative to the steered tank
  Runs right;
  int fire;
  Runs left;
};

const QuadrantRow kQuadrants[] = {
    {"UpLeft", -150, -120, {{14, 32}}, 33, {{1, 13}, {34, 36}}},
    {"DownLeft", -150, 120, {{5, 24}}, 25, {{1, 4}, {26, 36}}},
    {"UpRight", 150, -120, {{25, 36}, {1, 5}}, 6, {{7, 24}}},
    {"DownRight", 150, 120, {{34, 36}, {1, 14}}, 15, {{16, 33}}},
};

bool InRuns(const Runs& runs, int heading) {
  for (const auto& [first, last] : runs) {
    if (heading >= first && heading <= last) return true;
  }
  return false;
}

// The steered tank is slot 3, a computer tank; its target is slot 1, a person's, placed around it.
constexpr int kSteered = 3;
constexpr int kTarget = 1;
constexpr float kX = 400, kY = 300;

class SteeringTest : public ::testing::Test {
 protected:
  void SetUp() override { StartAfresh(); }
  void TearDown() override { testing_support::ResetProgram(); }

  // The state every test starts from: a battle under way, the steered tank at (kX, kY).
  static void StartAfresh() {
    testing_support::ResetProgram();
    game.gamestarted = 1;
    game.playertype = {0, 2, 2, 1, 0, 0, 0, 0, 0};
    game.heading = {0, 1, 1, 19, 0, 0, 0, 0, 0};
    game.target[kSteered] = kTarget;
    game.tankx[kSteered] = kX;
    game.tanky[kSteered] = kY;
  }

  static void PlaceTarget(float dx, float dy) {
    game.tankx[kTarget] = kX + dx;
    game.tanky[kTarget] = kY + dy;
  }

  static void SetRequests(int slot, uint8_t value) {
    game.keyleft[slot] = game.keyright[slot] = game.keyforward[slot] = game.keyfire[slot] = value;
    game.keyreverse[slot] = value;
  }

  // Steers once from both settings of the old requests and checks what the outcome writes.
  static void ExpectOutcome(Outcome outcome) {
    for (uint8_t before : {uint8_t{0}, uint8_t{1}}) {
      SetRequests(kSteered, before);
      SetRequests(kTarget, before);
      SteerComputerTanks(game);
      SCOPED_TRACE(std::string("requests before: ") + (before ? "1" : "0"));
      const uint8_t left = outcome == Outcome::Left ? 1 : 0;
      const uint8_t right = outcome == Outcome::Right ? 1 : 0;
      uint8_t fire = before;  // turning leaves the fire request alone
      if (outcome == Outcome::Fire) fire = 1;
      if (outcome == Outcome::Level) fire = 0;
      EXPECT_EQ(game.keyleft[kSteered], left);
      EXPECT_EQ(game.keyright[kSteered], right);
      EXPECT_EQ(game.keyfire[kSteered], fire);
      EXPECT_EQ(game.keyforward[kSteered], 1);
      EXPECT_EQ(game.keyreverse[kSteered], before) << "reverse is never the computer's";
      // The target is a person's tank: none of its requests are touched.
      EXPECT_EQ(game.keyleft[kTarget], before);
      EXPECT_EQ(game.keyright[kTarget], before);
      EXPECT_EQ(game.keyforward[kTarget], before);
      EXPECT_EQ(game.keyfire[kTarget], before);
    }
  }
};

// Every heading in every quadrant: one test per quadrant, each heading from a fresh start.

class DecisionTest : public SteeringTest, public ::testing::WithParamInterface<QuadrantRow> {};

TEST_P(DecisionTest, FollowsTheDecisionWindows) {
  const QuadrantRow& row = GetParam();
  for (int heading = 1; heading <= 36; ++heading) {
    Outcome outcome = Outcome::Level;
    if (heading == row.fire) outcome = Outcome::Fire;
    if (InRuns(row.right, heading)) outcome = Outcome::Right;
    if (InRuns(row.left, heading)) outcome = Outcome::Left;
    SCOPED_TRACE(std::string(row.name) + "_Heading" + std::to_string(heading) + "_" +
                 OutcomeName(outcome));
    StartAfresh();

    PlaceTarget(row.dx, row.dy);
    game.heading[kSteered] = static_cast<int16_t>(heading);
    ExpectOutcome(outcome);
    EXPECT_EQ(game.heading[kSteered], heading) << "steering itself never turns the tank";
  }
}

INSTANTIATE_TEST_SUITE_P(Quadrants, DecisionTest, ::testing::ValuesIn(kQuadrants),
                         testing_support::CaseName());

// The windows as written above give each heading exactly one outcome.
TEST(DecisionWindowsTest, EveryHeadingFallsInExactlyOneColumn) {
  for (const QuadrantRow& row : kQuadrants) {
    for (int heading = 1; heading <= 36; ++heading) {
      const int columns = (heading == row.fire ? 1 : 0) + (InRuns(row.right, heading) ? 1 : 0) +
                          (InRuns(row.left, heading) ? 1 : 0);
      EXPECT_EQ(columns, 1) << row.name << " heading " << heading;
    }
  }
}

// A target level with the tank on either axis: drive on, no turning, no firing.

struct LevelCase {
  const char* name;
  float dx, dy;
};

class LevelTest : public SteeringTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(LevelTest, DrivesStraightWithoutFiring) {
  PlaceTarget(GetParam().dx, GetParam().dy);
  for (int heading = 1; heading <= 36; ++heading) {
    SCOPED_TRACE("heading " + std::to_string(heading));
    game.heading[kSteered] = static_cast<int16_t>(heading);
    ExpectOutcome(Outcome::Level);
  }
}

INSTANTIATE_TEST_SUITE_P(Quadrants, LevelTest,
                         ::testing::Values(LevelCase{"SameXAbove", 0, -200},
                                           LevelCase{"SameXBelow", 0, 200},
                                           LevelCase{"SameYLeft", -200, 0},
                                           LevelCase{"SameYRight", 200, 0},
                                           LevelCase{"SamePlace", 0, 0}),
                         testing_support::CaseName());

// The comparisons are exact: one unit in the last place off level is a quadrant.
TEST_F(SteeringTest, OneUlpOffLevelIsAQuadrant) {
  game.tankx[kTarget] = std::nextafter(kX, 0.0F);
  game.tanky[kTarget] = std::nextafter(kY, 1000.0F);
  game.heading[kSteered] = 25;
  ExpectOutcome(Outcome::Fire);  // down-left

  game.tankx[kTarget] = kX;
  ExpectOutcome(Outcome::Level);
}

// Two tanks held against the same edge share the confined coordinate exactly.
TEST_F(SteeringTest, TanksHeldAgainstTheSameEdgeAreLevel) {
  game.tankx[kSteered] = 32;
  game.tanky[kSteered] = 400;
  game.tankx[kTarget] = 32;
  game.tanky[kTarget] = 100;
  game.heading[kSteered] = 1;
  ExpectOutcome(Outcome::Level);
}

// Steering and the turning tick together: every start heading comes round to the firing heading,
// the short way except where the windows say otherwise, and then holds it.

class ApproachTest : public SteeringTest, public ::testing::WithParamInterface<QuadrantRow> {
 protected:
  static void ExpectApproach(const QuadrantRow& row, int heading) {
    PlaceTarget(row.dx, row.dy);
    game.heading[kSteered] = static_cast<int16_t>(heading);
    // Ticks the way the windows say to go: clockwise steps through the right-turn run, else
    // anticlockwise steps.
    const int clockwise = ((row.fire - heading) % 36 + 36) % 36;
    const int expected_ticks = InRuns(row.right, heading) ? clockwise : (36 - clockwise) % 36;

    int ticks = 0;
    for (; ticks < 40; ++ticks) {
      SteerComputerTanks(game);
      if (game.keyfire[kSteered] == 1) break;
      testing_support::Handle([&] { dxfrmmain.timerturn_Timer(); });
    }
    EXPECT_EQ(game.heading[kSteered], row.fire);
    EXPECT_EQ(ticks, expected_ticks);

    for (int more = 0; more < 3; ++more) {
      SteerComputerTanks(game);
      testing_support::Handle([&] { dxfrmmain.timerturn_Timer(); });
    }
    EXPECT_EQ(game.heading[kSteered], row.fire);
    EXPECT_EQ(game.keyfire[kSteered], 1);
  }
};

// One test per quadrant, each start heading from a fresh start.
TEST_P(ApproachTest, ReachesTheFiringHeadingAndHoldsIt) {
  const QuadrantRow& row = GetParam();
  for (int heading = 1; heading <= 36; ++heading) {
    SCOPED_TRACE(std::string(row.name) + "_From" + std::to_string(heading));
    StartAfresh();
    ExpectApproach(row, heading);
  }
}

INSTANTIATE_TEST_SUITE_P(Quadrants, ApproachTest, ::testing::ValuesIn(kQuadrants),
                         testing_support::CaseName());

// The three headings that go round the long way.
TEST_F(SteeringTest, LongWayRoundTakesTheStepsTheWindowsGive) {
  struct Long {
    float dx, dy;
    int16_t from;
    int ticks;
  };
  for (const Long& l : {Long{-150, -120, 14, 19}, Long{-150, 120, 5, 20}, Long{-150, 120, 6, 19}}) {
    PlaceTarget(l.dx, l.dy);
    game.heading[kSteered] = l.from;
    game.keyfire[kSteered] = 0;
    int ticks = 0;
    for (SteerComputerTanks(game); game.keyfire[kSteered] == 0 && ticks < 40;
         SteerComputerTanks(game)) {
      EXPECT_EQ(game.keyright[kSteered], 1) << "from " << l.from;
      testing_support::Handle([&] { dxfrmmain.timerturn_Timer(); });
      ++ticks;
    }
    EXPECT_EQ(ticks, l.ticks) << "from " << l.from;
  }
}

TEST_F(SteeringTest, KeepsFiringWhileTurningTowardANewQuadrant) {
  PlaceTarget(-150, -120);
  game.heading[kSteered] = 33;
  SteerComputerTanks(game);
  ASSERT_EQ(game.keyfire[kSteered], 1);

  PlaceTarget(150, 120);  // the target is now down-right: turn left from 33 toward 15
  SteerComputerTanks(game);
  EXPECT_EQ(game.keyleft[kSteered], 1);
  EXPECT_EQ(game.keyfire[kSteered], 1);
}

// Which slots are steered at all.

TEST_F(SteeringTest, WritesOnlyLivingComputerTanks) {
  // Steered: 3, 5 and 8. Left alone: the people in 1 and 2, the destroyed computer tanks in 4
  // and 7, and slot 6, which nobody drives.
  game.playertype = {0, 2, 2, 1, 1, 1, 0, 1, 1};
  game.heading = {0, 5, 7, 19, 0, 1, 1, 0, 19};
  game.target = {0, 3, 3, 1, 1, 1, 1, 1, 1};
  for (int slot = 1; slot <= kSlots; ++slot) {
    game.tankx[slot] = 100.0F * static_cast<float>(slot);
    game.tanky[slot] = 50.0F * static_cast<float>(slot);
    SetRequests(slot, 1);
  }
  for (int slot : {3, 5, 8}) game.keyforward[slot] = 0;
  BattleState before = game;

  SteerComputerTanks(game);

  for (int slot : {1, 2, 4, 6, 7}) {
    SCOPED_TRACE("slot " + std::to_string(slot));
    EXPECT_EQ(game.keyleft[slot], before.keyleft[slot]);
    EXPECT_EQ(game.keyright[slot], before.keyright[slot]);
    EXPECT_EQ(game.keyforward[slot], before.keyforward[slot]);
    EXPECT_EQ(game.keyfire[slot], before.keyfire[slot]);
  }
  // Each steered tank's target, slot 1, lies up and to its left: 3 and 8 on heading 19 turn
  // right, 5 on heading 1 turns left.
  EXPECT_EQ(game.keyright[3], 1);
  EXPECT_EQ(game.keyleft[5], 1);
  EXPECT_EQ(game.keyright[8], 1);
  for (int slot : {3, 5, 8}) {
    EXPECT_EQ(game.keyleft[slot] + game.keyright[slot], 1) << "slot " << slot;
    EXPECT_EQ(game.keyforward[slot], 1) << "slot " << slot;
    EXPECT_EQ(game.keyreverse[slot], 1) << "slot " << slot;
  }
  EXPECT_EQ(game.heading, before.heading);
  EXPECT_EQ(game.target, before.target);
}

TEST_F(SteeringTest, ChasesWhereADestroyedTargetFell) {
  PlaceTarget(150, -120);  // up-right
  game.heading[kTarget] = 0;
  game.heading[kSteered] = 6;
  SteerComputerTanks(game);
  EXPECT_EQ(game.keyfire[kSteered], 1);
  EXPECT_EQ(game.keyforward[kSteered], 1);
}

}  // namespace
}  // namespace veltrach
