// Shells: launching, flying, hits, leaving the field, the full pool and the reload timers.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "battle/dxfrmmain.h"
#include "battle/game.h"
#include "display/drawing.h"
#include "sim/shells.h"
#include "support/battle.h"
#include "support/case_name.h"
#include "toolkit/headless/headless.h"

namespace veltrach {
namespace {

using testing_support::PrintTo;  // cases print as their names

// The back buffer is filled with kField and the shell surface with kShell; ShellPixels counts
// kShell pixels, so the two must differ or an empty field would count as drawn shells.
constexpr uint16_t kField = 0x1111;
constexpr uint16_t kShell = 0xF800;

class Shells : public ::testing::Test {
 protected:
  // Each test starts from a fresh BattleState, with the pool limit set and every gun loaded, so a
  // fire request acts at once unless a test clears `loaded`.
  void SetUp() override {
    headless::Reset();
    game = BattleState{};
    game.maxshells = kMaxShells;
    // Slots run from 1 to kSlots; index 0 of the per-slot arrays is left alone.
    for (int s = 1; s <= kSlots; ++s) game.loaded[s] = 1;
    backbuffer = std::make_unique<tk::Surface>(800, 600);
    backbuffer->Fill(kField);
    // The shell image is 4 by 4, which is why a drawn shell shows as exactly 16 pixels in
    // ShellPixels.
    shellsurface = std::make_unique<tk::Surface>(4, 4);
    shellsurface->Fill(kShell);
    shellsurface->SetColourKey(0, 0);
  }
  void TearDown() override {
    backbuffer.reset();
    shellsurface.reset();
  }

  // A heading of 0 marks a destroyed tank in these tests: such a tank neither fires a shell nor
  // can be hit.
  static void Tank(int slot, float x, float y, int16_t heading, float speed = 0,
                   int16_t armour = 5) {
    game.tankx[slot] = x;
    game.tanky[slot] = y;
    game.heading[slot] = heading;
    game.speed[slot] = speed;
    game.armour[slot] = armour;
  }
  // Writes a pool place directly; a place whose heading is 0 counts as free, which is how the
  // tests empty or fill the pool.
  static void Shell(int index, float x, float y, int16_t heading, int16_t speed, int16_t owner) {
    game.shellx[index] = x;
    game.shelly[index] = y;
    game.shellheading[index] = heading;
    game.shellspeed[index] = speed;
    game.shellowner[index] = owner;
  }
  // Whether the slot's gun is reloading: its reload timer runs.
  static bool Reloading(int slot) {
    // Reads the battle state's own reload timer, not the window's timerreload object, which only
    // TheReloadTickLoadsWhateverTheTanksState checks.
    return game.timers.reload[static_cast<size_t>(slot)].enabled == 1;
  }
  // A frame's shells: they fly, then they are drawn where they are.
  void Fly() {
    // Each frame starts with empty effects, and drawing comes after every shell has moved and been
    // checked for hits.
    fx.Clear();
    UpdateShells(game, fx);
    DrawShells(game, fx);
  }
  static void ExpectFault(Fault fault) {
    EXPECT_EQ(game.outcome, Outcome::Fault);
    // On a mismatch the message names the fault actually raised.
    EXPECT_EQ(game.fault, static_cast<uint8_t>(fault)) << FaultText(static_cast<Fault>(game.fault));
  }

  Effects fx;
  // How many pixels of the shell's colour the back buffer shows.
  static int ShellPixels() {
    // Scans the whole 800 by 600 back buffer, so shells drawn anywhere on it are counted.
    int n = 0;
    for (int y = 0; y < 600; ++y) {
      for (int x = 0; x < 800; ++x) n += backbuffer->At(x, y) == kShell;
    }
    return n;
  }
};

// Places 0, 1 and 3 are taken, so place 2 is the lowest free one; its speed 184 is the tank's 4
// plus 180.
TEST_F(Shells, AShellTakesTheLowestFreePlace) {
  Shell(0, 10, 10, 5, 180, 3);
  Shell(1, 10, 10, 5, 180, 3);
  Shell(3, 10, 10, 5, 180, 3);
  Tank(2, 300, 200, 7, 4);
  game.keyfire[2] = 1;
  FireShells(game, fx);
  EXPECT_EQ(game.shellheading[2], 7);
  EXPECT_EQ(game.shellx[2], 300);
  EXPECT_EQ(game.shelly[2], 200);
  EXPECT_EQ(game.shellspeed[2], 184);
  EXPECT_EQ(game.shellowner[2], 2);
  EXPECT_EQ(game.loaded[2], 0);
  EXPECT_TRUE(Reloading(2));
  // Firing clears `loaded` and starts the timer instead of clearing keyfire, so a held request
  // waits for the reload.
  EXPECT_EQ(game.keyfire[2], 1) << "the request stays set";
}

// Slots fire in slot order, so slot 4 takes place 0 and slot 6, skipping the taken place 1, takes
// place 2; slot 7 is not loaded, so place 3 stays empty and its timer stays stopped.
TEST_F(Shells, TanksFiringInOneFrameTakeTheLowestPlacesInSlotOrder) {
  Shell(1, 10, 10, 5, 180, 3);
  Tank(6, 300, 200, 1);
  Tank(4, 500, 200, 19);
  Tank(7, 100, 400, 10);
  game.keyfire[6] = game.keyfire[4] = game.keyfire[7] = 1;
  game.loaded[7] = 0;  // reloading: does not fire
  FireShells(game, fx);
  EXPECT_EQ(game.shellowner[0], 4);
  EXPECT_EQ(game.shellowner[2], 6);
  EXPECT_EQ(game.shellheading[3], 0);
  EXPECT_FALSE(Reloading(7));
}

// The second call finds `loaded` at 0 and makes no shell; the timer handler loads the gun and
// stops its timer, and the still-held request fires on the next call.
TEST_F(Shells, OneShellPerSlotAndFrameWhileTheRequestStays) {
  Tank(1, 300, 200, 1);
  game.keyfire[1] = 1;
  FireShells(game, fx);
  FireShells(game, fx);  // the next frame, still reloading
  EXPECT_EQ(game.shellheading[0], 1);
  EXPECT_EQ(game.shellheading[1], 0);
  testing_support::Handle([&] { dxfrmmain.timerreload_Timer(1); });
  EXPECT_EQ(game.loaded[1], 1);
  EXPECT_FALSE(Reloading(1));
  FireShells(game, fx);
  EXPECT_EQ(game.shellheading[1], 1);
}

struct LaunchCase {
  std::string name;
  float tank_speed;
  int16_t shell_speed;
};

class LaunchSpeedTest : public Shells, public ::testing::WithParamInterface<LaunchCase> {};

// The launch speed is the tank's speed plus 180, rounded: 101 gives 281, -51 gives 129, and the
// ties 0.5, 1.5 and -0.5 give 180, 182 and 180.
TEST_P(LaunchSpeedTest, TankSpeedPlusOneHundredAndEighty) {
  Tank(1, 300, 200, 1, GetParam().tank_speed);
  game.keyfire[1] = 1;
  FireShells(game, fx);
  EXPECT_EQ(game.shellspeed[0], GetParam().shell_speed);
}

INSTANTIATE_TEST_SUITE_P(Speeds, LaunchSpeedTest,
                         ::testing::Values(LaunchCase{"Standing", 0, 180},
                                           LaunchCase{"FullAhead", 101, 281},
                                           LaunchCase{"FullAstern", -51, 129},
                                           // Ties go to the even neighbour.
                                           LaunchCase{"HalfRoundsDownToEven", 0.5F, 180},
                                           LaunchCase{"OneAndAHalfRoundsUpToEven", 1.5F, 182},
                                           LaunchCase{"MinusAHalfRoundsUpToEven", -0.5F, 180}),
                         testing_support::CaseName());

// 40000 plus 180 is 40180, beyond the 32767 an int16_t shell speed can hold.
TEST_F(Shells, AShellSpeedBeyondSixteenBitsIsAnOverflow) {
  Tank(1, 300, 200, 1, 40000);
  game.keyfire[1] = 1;
  FireShells(game, fx);
  ExpectFault(Fault::SixteenBitRange);
}

// The loop fills places 0 through kMaxShells inclusive; with no free place the gun stays loaded
// and its timer never starts, and freeing place 900 lets the held request fire into it on the next
// call.
TEST_F(Shells, AFullPoolLeavesTheTankLoadedUntilAPlaceIsFree) {
  for (int i = 0; i <= kMaxShells; ++i) Shell(i, 400, 300, 1, 180, 3);
  Tank(1, 300, 200, 1);
  game.keyfire[1] = 1;
  FireShells(game, fx);
  EXPECT_EQ(game.loaded[1], 1);
  EXPECT_FALSE(Reloading(1));
  game.shellheading[900] = 0;
  FireShells(game, fx);
  EXPECT_EQ(game.shellowner[900], 1);
  EXPECT_EQ(game.loaded[1], 0);
}

// With maxshells at 2 the search stops after place 2 and never uses place 3; raised to kShellPool,
// both FireShells and UpdateShells raise a ShellIndex fault, the second shown after the outcome is
// reset to Playing.
TEST_F(Shells, ThePoolEndsAtMaxShells) {
  game.maxshells = 2;
  for (int i = 0; i <= 2; ++i) Shell(i, 400, 300, 1, 180, 3);
  Tank(1, 300, 200, 1);
  game.keyfire[1] = 1;
  FireShells(game, fx);
  EXPECT_EQ(game.shellheading[3], 0);
  EXPECT_EQ(game.loaded[1], 1);
  game.maxshells = kShellPool;
  FireShells(game, fx);
  ExpectFault(Fault::ShellIndex);
  game.outcome = Outcome::Playing;
  UpdateShells(game, fx);
  ExpectFault(Fault::ShellIndex);
}

// The request of a tank with heading 0 makes no shell, yet it still empties the gun and starts the
// reload.
TEST_F(Shells, ADestroyedTanksRequestMakesNoShellButStillReloads) {
  Tank(5, 300, 200, 0);
  game.keyfire[5] = 1;
  FireShells(game, fx);
  EXPECT_EQ(game.shellheading[0], 0);
  EXPECT_EQ(game.loaded[5], 0);
  EXPECT_TRUE(Reloading(5));
}

struct FlightCase {
  std::string name;
  int16_t heading, speed;
  float x, y, expected_x, expected_y;
};

class MoveShellTest : public Shells, public ::testing::WithParamInterface<FlightCase> {};

TEST_P(MoveShellTest, FliesAlongTheHeadingStepTable) {
  const FlightCase& c = GetParam();
  Shell(42, c.x, c.y, c.heading, c.speed, 1);
  MoveShell(game, 42);
  EXPECT_EQ(game.shellx[42], c.expected_x);
  EXPECT_EQ(game.shelly[42], c.expected_y);
  EXPECT_EQ(game.shellheading[42], c.heading) << "MoveShell changes only the position";
}

// Each case moves speed/20 pixels along the heading: 180 gives 9, 129 gives 6.45 and 281 gives
// 14.05; heading 1 is up, 10 right, 19 down and 28 left.
INSTANTIATE_TEST_SUITE_P(
    Flights, MoveShellTest,
    ::testing::Values(FlightCase{"UpAtOneEighty", 1, 180, 300, 300, 300, 291},
                      FlightCase{"RightAtOneEighty", 10, 180, 300, 300, 309, 300},
                      FlightCase{"DownSlowest", 19, 129, 300, 300, 300, 306.45F},
                      FlightCase{"LeftFastest", 28, 281, 300, 300, 285.95F, 300},
                      FlightCase{"FortyDegrees", 5, 180, 300, 300, 305.142857F, 293.793103F},
                      // One rounding of 100.3 - 134/27; single-precision steps give 95.3370361.
                      FlightCase{"RoundedOnceWhenStored", 4, 134, 300, 100.3F, 302.68F,
                                 95.33704376220703F}),
    testing_support::CaseName());

// Heading 37 has no entry in the step table, so the move is reported as a ShellHeading fault.
TEST_F(Shells, ShellWithoutAHeadingIsOutOfRange) {
  Shell(3, 300, 300, 37, 180, 1);
  MoveShell(game, 3);
  ExpectFault(Fault::ShellHeading);
}

struct HitCase {
  std::string name;
  float dx, dy;  // shell after its move, from the tank's centre
  bool hit;
  int slot = 3;  // the tank's; the last slots are tried apart from the first ones
};

class HitBoxTest : public Shells, public ::testing::WithParamInterface<HitCase> {};

// A hit needs the shell within 22 pixels of the tank's centre on both axes: 21.9 hits and 22
// misses. A hit frees the shell and takes one point of armour, here from 4 to 3.
TEST_P(HitBoxTest, TwentyTwoPixelsIsAMiss) {
  const HitCase& c = GetParam();
  Tank(c.slot, 400, 300, 1, 0, 4);
  // A standing shell would not move; give it a heading and start it 9 px below its spot.
  Shell(10, 400 + c.dx, 300 + c.dy + 9, 1, 180, 1);
  Fly();
  EXPECT_EQ(game.shellheading[10] == 0, c.hit);
  EXPECT_EQ(game.armour[static_cast<size_t>(c.slot)], c.hit ? 3 : 4);
}

INSTANTIATE_TEST_SUITE_P(Box, HitBoxTest,
                         ::testing::Values(HitCase{"Centre", 0, 0, true},
                                           HitCase{"TwentyTwoRight", 22, 0, false},
                                           HitCase{"TwentyTwoLeft", -22, 0, false},
                                           HitCase{"TwentyTwoBelow", 0, 22, false},
                                           HitCase{"TwentyTwoAbove", 0, -22, false},
                                           HitCase{"JustInsideBothAxes", 21.9F, 21.9F, true},
                                           HitCase{"JustInsideNegative", -21.9F, -21.9F, true},
                                           HitCase{"InsideOnXOutsideOnY", 5, 30, false},
                                           HitCase{"LastSlotCentre", 0, 0, true, 8},
                                           HitCase{"LastSlotJustInside", -21.9F, 21.9F, true, 8},
                                           HitCase{"LastSlotTwentyTwoAbove", 0, -22, false, 8},
                                           HitCase{"FifthSlotJustInside", 21.9F, -21.9F, true, 5}),
                         testing_support::CaseName());

// The shell ends on both tanks' centre but passes its owner, slot 1, and the destroyed slot 2; it
// keeps heading 1 and both armours stay 5.
TEST_F(Shells, NeverHitsItsOwnerOrADestroyedTank) {
  Tank(1, 400, 300, 1);
  Tank(2, 400, 300, 0);
  Shell(0, 400, 309, 1, 180, 1);
  Fly();
  EXPECT_EQ(game.shellheading[0], 1);
  EXPECT_EQ(game.armour[1], 5);
  EXPECT_EQ(game.armour[2], 5);
}

// The shell ends at x 405, 5 pixels from tank 2 and from tank 6, so both lose a point before the
// shell is freed; tank 7, 75 pixels away, is untouched.
TEST_F(Shells, OneShellCanHitTwoTanks) {
  Tank(2, 400, 300, 1, 0, 3);
  Tank(6, 410, 300, 1, 0, 3);
  Tank(7, 480, 300, 1, 0, 3);
  Shell(0, 405, 309, 1, 180, 1);
  Fly();
  EXPECT_EQ(game.armour[2], 2);
  EXPECT_EQ(game.armour[6], 2);
  EXPECT_EQ(game.armour[7], 3);
  EXPECT_EQ(game.shellheading[0], 0);
}

// Going from 1 to 0 armour destroys the tank and zeroes its heading and speed; shell 1 later ends
// at y 309, inside the box, but the tank is already destroyed, so it flies on.
TEST_F(Shells, TheLastPointOfArmourDestroysTheTank) {
  Tank(4, 400, 300, 12, 60, 1);
  Shell(0, 400, 309, 1, 180, 1);
  Shell(1, 400, 318, 1, 180, 1);  // reaches the wreck a moment later and flies on
  Fly();
  EXPECT_EQ(game.armour[4], 0);
  EXPECT_EQ(game.heading[4], 0);
  EXPECT_EQ(game.speed[4], 0);
  EXPECT_EQ(game.shellheading[1], 1);
}

// Only the step from 1 to 0 destroys a tank: armour 0 drops to -1 and the tank keeps its heading
// 12.
TEST_F(Shells, ATankThatStartsWithoutArmourIsNeverDestroyed) {
  Tank(4, 400, 300, 12, 60, 0);
  Shell(0, 400, 309, 1, 180, 1);
  Fly();
  EXPECT_EQ(game.armour[4], -1);
  EXPECT_EQ(game.heading[4], 12);
}

// One point below the lowest int16_t armour is reported as ArmourUnderflow instead of wrapping.
TEST_F(Shells, ArmourBelowSixteenBitsIsAnOverflow) {
  Tank(4, 400, 300, 12, 0, std::numeric_limits<int16_t>::min());
  Shell(0, 400, 309, 1, 180, 1);
  Fly();
  ExpectFault(Fault::ArmourUnderflow);
}

// The hit shell is drawn once where it stopped, its 4 by 4 image starting 2 pixels up and left of
// the point, so 398,298 for a shell at 400,300; being freed, it is gone next frame.
TEST_F(Shells, AHitIsDrawnOnceAndIsGoneTheNextFrame) {
  Tank(3, 400, 300, 1);
  Shell(0, 400, 309, 1, 180, 1);
  Fly();
  EXPECT_EQ(ShellPixels(), 16);
  EXPECT_EQ(backbuffer->At(398, 298), kShell);
  backbuffer->Fill(kField);
  Fly();
  EXPECT_EQ(ShellPixels(), 0);
}

// The shell starts on the tank at y 100 and moves 9 up to 91 before it is drawn, covering 198 to
// 201 and 89 to 92.
TEST_F(Shells, AStandingTankShellIsNineAboveItWhenFirstDrawn) {
  Tank(1, 200, 100, 1);
  game.keyfire[1] = 1;
  FireShells(game, fx);
  Fly();
  EXPECT_EQ(game.shelly[0], 91);
  EXPECT_EQ(backbuffer->At(198, 89), kShell);
  EXPECT_EQ(backbuffer->At(201, 92), kShell);
  EXPECT_EQ(ShellPixels(), 16);
}

struct EdgeCase {
  std::string name;
  int16_t heading;
  float x, y;  // before the move of 9 pixels
  bool live;
  bool drawn;
};

class LeaveFieldTest : public Shells, public ::testing::WithParamInterface<EdgeCase> {};

// A shell that ends exactly on 0, 800 or 600 stays in play without being drawn, while any fraction
// beyond frees it; 798.5 on the right and 1.5 on the left are still drawn.
TEST_P(LeaveFieldTest, TheEdgesThemselvesAreStillOnTheField) {
  const EdgeCase& c = GetParam();
  Shell(0, c.x, c.y, c.heading, 180, 1);
  Fly();
  EXPECT_EQ(game.shellheading[0] != 0, c.live);
  EXPECT_EQ(ShellPixels(), c.drawn ? 16 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, LeaveFieldTest,
    ::testing::Values(EdgeCase{"ExactlyEightHundred", 10, 791, 300, true, false},
                      EdgeCase{"EightHundredAndAHalf", 10, 791.5F, 300, false, false},
                      EdgeCase{"LastDrawnOnTheRight", 10, 789.5F, 300, true, true},
                      EdgeCase{"ExactlyZero", 28, 9, 300, true, false},
                      EdgeCase{"BelowZero", 28, 8.5F, 300, false, false},
                      EdgeCase{"LastDrawnOnTheLeft", 28, 10.5F, 300, true, true},
                      EdgeCase{"ExactlySixHundred", 19, 400, 591, true, false},
                      EdgeCase{"PastSixHundred", 19, 400, 591.25F, false, false},
                      EdgeCase{"ExactlyTopZero", 1, 400, 9, true, false},
                      EdgeCase{"AboveTheTop", 1, 400, 8.75F, false, false}),
    testing_support::CaseName());

// From y 20 the shell moves to 11 and, still inside 0 to 600, keeps its heading.
TEST_F(Shells, ShellsFlyOnPastTheTanksField) {
  Shell(0, 400, 20, 1, 180, 1);
  Fly();
  EXPECT_EQ(game.shelly[0], 11);
  EXPECT_EQ(game.shellheading[0], 1);
}

// The handler loads the gun of a destroyed tank too, and stops both the window's timer and the
// battle state's timer.
TEST_F(Shells, TheReloadTickLoadsWhateverTheTanksState) {
  Tank(8, 300, 300, 0);
  game.loaded[8] = 0;
  dxfrmmain.timerreload[8].SetEnabled(true);
  game.timers.reload[8].enabled = 1;
  testing_support::Handle([&] { dxfrmmain.timerreload_Timer(8); });
  EXPECT_EQ(game.loaded[8], 1);
  EXPECT_FALSE(Reloading(8));
  EXPECT_FALSE(dxfrmmain.timerreload[8].Enabled());
}

class ReloadInBattle : public testing_support::BattleTest {};

TEST_F(ReloadInBattle, HeldFireShootsOncePerReloadTime) {
  PeopleAnd();
  std::vector<uint64_t> shots;
  bool start_timers_stopped = false;
  RunBattle([&](uint64_t frame) {
    // Every gun's timer ran once from the start of the battle and stopped itself.
    if (frame == 60) {
      start_timers_stopped = true;
      for (int s = 1; s <= kSlots; ++s) {
        start_timers_stopped &= !dxfrmmain.timerreload[static_cast<size_t>(s)].Enabled();
      }
    }
    // Setting the request again every frame of play keeps fire held, so only the reload limits how
    // often slot 1 shoots.
    if (game.gamestarted == 1) game.keyfire[1] = 1;
    // Slot 1 stands still facing up, so a shell fired this frame is 9 pixels above it.
    for (int i = 0; i <= kMaxShells; ++i) {
      // The 9-pixel offset picks out a shell fired this very frame, so each shot is recorded once.
      if (game.shellheading[i] != 0 && game.shellowner[i] == 1 &&
          game.shelly[i] == game.tanky[1] - 9) {
        shots.push_back(frame);
      }
    }
    // Setting quitflag ends RunBattle once five shots are recorded.
    if (shots.size() == 5) dxfrmmain.quitflag = 1;
  });
  EXPECT_TRUE(start_timers_stopped);
  ASSERT_EQ(shots.size(), 5U);
  // The request is first set after the shells of frame 181, the first frame of play.
  EXPECT_EQ(shots[0], 182U);
  // 300 ms is 18 frames of 16.7 ms: the tick comes in the idle stage of the 17th frame after the
  // shot (the shot's own idle stage counts as the first), and the gun fires again in the next.
  for (size_t i = 1; i < shots.size(); ++i) EXPECT_EQ(shots[i] - shots[i - 1], 18U);
}

}  // namespace
}  // namespace veltrach
