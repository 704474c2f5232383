// The pad driver: what a pad's buttons and sticks request, the dead zone and its hysteresis, the
// gates a press and a release pass as a key's do, a pad going away, and rumble on hits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battle/dxfrmmain.h"
#include "battle/game.h"
#include "players/pads.h"
#include "support/case_name.h"
#include "support/harness.h"

namespace {

using testing_support::PrintTo;  // cases print as their names

using tk::PadAxis;
using tk::PadButton;
using veltrach::game;

constexpr int32_t kDevice = 77;

// The fixture connects one pad and pumps events before putting slot 6 into play. Each helper pumps
// events after sending its input, so the driver has seen that input before the next expectation
// runs.
class PadDriverTest : public testing_support::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    headless::PadAdded(kDevice);
    tk::DoEvents();
    // Slot 6 on pad 1, play begun, its tank alive.
    game.playertype[6] = 2;
    game.padnumber[6] = 1;
    game.heading[6] = 10;
    game.gamestarted = 1;
  }
  static void Button(PadButton b, bool down) {
    headless::PadButton(kDevice, b, down);
    tk::DoEvents();
  }
  static void Axis(PadAxis a, int value) {
    headless::PadAxis(kDevice, a, static_cast<int16_t>(value));
    tk::DoEvents();
  }
  // The order left, right, forward, reverse, fire matches the expected vectors below, so {1, 0, 0,
  // 0, 1} means a left turn with the trigger held.
  static std::vector<int> Flags(int slot) {
    return {game.keyleft[slot], game.keyright[slot], game.keyforward[slot], game.keyreverse[slot],
            game.keyfire[slot]};
  }
};

// is_button picks whether button or axis is sent, and the field not chosen holds Count. requests
// is the exact mask PadRequests(1) must return, so a control may not set any bit but its own.
struct MappingCase {
  const char* name;
  bool is_button;
  PadButton button;
  PadAxis axis;
  int value;
  uint8_t requests;
};

class PadMappingTest : public PadDriverTest, public ::testing::WithParamInterface<MappingCase> {};

// Only one control moves from rest in each case, so any extra bit in the mask fails the equality.
TEST_P(PadMappingTest, EachControlRequestsItsFlag) {
  const MappingCase& c = GetParam();
  if (c.is_button) {
    Button(c.button, true);
  } else {
    Axis(c.axis, c.value);
  }
  EXPECT_EQ(veltrach::PadRequests(1), c.requests);
}

// Count lies past the last real enumerator, which marks the field a case leaves unused.
constexpr auto kNoButton = PadButton::Count;
constexpr auto kNoAxis = PadAxis::Count;

// Sticks go to full deflection, with -32768 for left and up and 32767 for right and down. Triggers
// go only positive. The last five cases must give a mask of 0.
INSTANTIATE_TEST_SUITE_P(
    Controls, PadMappingTest,
    ::testing::Values(
        MappingCase{"DpadLeft", true, PadButton::DpadLeft, kNoAxis, 0, veltrach::kRequestLeft},
        MappingCase{"DpadRight", true, PadButton::DpadRight, kNoAxis, 0, veltrach::kRequestRight},
        MappingCase{"DpadUp", true, PadButton::DpadUp, kNoAxis, 0, veltrach::kRequestForward},
        MappingCase{"DpadDown", true, PadButton::DpadDown, kNoAxis, 0, veltrach::kRequestReverse},
        MappingCase{"A", true, PadButton::A, kNoAxis, 0, veltrach::kRequestFire},
        MappingCase{"RightShoulder", true, PadButton::RightShoulder, kNoAxis, 0,
                    veltrach::kRequestFire},
        MappingCase{"StickLeft", false, kNoButton, PadAxis::LeftX, -32768, veltrach::kRequestLeft},
        MappingCase{"StickRight", false, kNoButton, PadAxis::LeftX, 32767, veltrach::kRequestRight},
        MappingCase{"StickUp", false, kNoButton, PadAxis::LeftY, -32768, veltrach::kRequestForward},
        MappingCase{"StickDown", false, kNoButton, PadAxis::LeftY, 32767,
                    veltrach::kRequestReverse},
        MappingCase{"RightTrigger", false, kNoButton, PadAxis::TriggerRight, 32767,
                    veltrach::kRequestForward},
        MappingCase{"LeftTrigger", false, kNoButton, PadAxis::TriggerLeft, 32767,
                    veltrach::kRequestReverse},
        // Controls the battle leaves alone.
        MappingCase{"B", true, PadButton::B, kNoAxis, 0, 0},
        MappingCase{"X", true, PadButton::X, kNoAxis, 0, 0},
        MappingCase{"LeftShoulder", true, PadButton::LeftShoulder, kNoAxis, 0, 0},
        MappingCase{"Start", true, PadButton::Start, kNoAxis, 0, 0},
        MappingCase{"RightStick", false, kNoButton, PadAxis::RightX, 32767, 0}),
    testing_support::CaseName{});

// One table is run for every direction, and sign flips it, so the left case pushes -16384. The
// state carries over from step to step. 16383 stays at rest and 16384 pushes. Coming back, 12000
// and 8193 still count as pushed and 8192 lets go. Then 12000 stays at rest until 32767 pushes
// again. The closing 0 leaves each direction released before the next one begins.
TEST_F(PadDriverTest, StickDeadZoneHasHysteresisOnEveryDirection) {
  struct Step {
    int value;
    bool pushed;
  };
  // Pushed only past half way; let go only back within a quarter.
  const std::vector<Step> steps{{0, false},     {8000, false}, {16383, false}, {8193, false},
                                {16384, true},  {12000, true}, {8193, true},   {8192, false},
                                {12000, false}, {32767, true}, {0, false}};
  struct Direction {
    const char* name;
    PadAxis axis;
    int sign;
    uint8_t request;
  };
  const Direction directions[] = {
      {"left", PadAxis::LeftX, -1, veltrach::kRequestLeft},
      {"right", PadAxis::LeftX, 1, veltrach::kRequestRight},
      {"up", PadAxis::LeftY, -1, veltrach::kRequestForward},
      {"down", PadAxis::LeftY, 1, veltrach::kRequestReverse},
      {"right trigger", PadAxis::TriggerRight, 1, veltrach::kRequestForward},
      {"left trigger", PadAxis::TriggerLeft, 1, veltrach::kRequestReverse}};
  for (const Direction& d : directions) {
    for (size_t i = 0; i < steps.size(); ++i) {
      SCOPED_TRACE(std::string(d.name) + " step " + std::to_string(i));
      Axis(d.axis, d.sign * steps[i].value);
      EXPECT_EQ(veltrach::PadRequests(1), steps[i].pushed ? d.request : 0);
    }
  }
}

// The D-pad and the stick are combined rather than one winning, so opposite turns can be asked for
// together.
TEST_F(PadDriverTest, DpadAndStickTogetherAskForBothTurns) {
  Button(PadButton::DpadLeft, true);
  Axis(PadAxis::LeftX, 30000);
  EXPECT_EQ(veltrach::PadRequests(1), veltrach::kRequestLeft | veltrach::kRequestRight);
}

// press_sets and release_clears give what the two DrivePad passes must do to slot 6's flags under
// these game values.
struct GateCase {
  const char* name;
  uint8_t gamestarted;
  int16_t playertype;
  int16_t heading;
  bool press_sets;
  bool release_clears;
};

class PadGateTest : public PadDriverTest, public ::testing::WithParamInterface<GateCase> {};

// First pass: A and full left are held, so a pressed case sets left and fire. The flags are then
// set by hand, so a release has something to clear even when the press was gated out. keyforward
// stays at 1 because forward was never released.
TEST_P(PadGateTest, PressesAndReleasesPassTheKeysGates) {
  const GateCase& c = GetParam();
  game.gamestarted = c.gamestarted;
  game.playertype[6] = c.playertype;
  game.heading[6] = c.heading;
  // SlotOfPad needs a person on the slot; the computer's slot keeps its pad number only here.
  Button(PadButton::A, true);
  Axis(PadAxis::LeftX, -32768);
  testing_support::Handle([] { veltrach::DrivePad(game, 1, veltrach::dxfrmmain.pending); });
  const int pressed = c.press_sets ? 1 : 0;
  EXPECT_EQ(Flags(6), (std::vector<int>{pressed, 0, 0, 0, pressed}));

  game.keyleft[6] = 1;
  game.keyfire[6] = 1;
  game.keyforward[6] = 1;  // not the pad's: a release of other controls leaves it
  Button(PadButton::A, false);
  Axis(PadAxis::LeftX, 0);
  testing_support::Handle([] { veltrach::DrivePad(game, 1, veltrach::dxfrmmain.pending); });
  const int left = c.release_clears ? 0 : 1;
  EXPECT_EQ(Flags(6), (std::vector<int>{left, 0, 1, 0, left}));
}

// StartDelay drops the press but still honours the release, giving {0,0,0,0,0} and then
// {0,0,1,0,0}. Destroyed drops both, giving {0,0,0,0,0} and then {1,0,1,0,1}.
INSTANTIATE_TEST_SUITE_P(Gates, PadGateTest,
                         ::testing::Values(GateCase{"InPlay", 1, 2, 10, true, true},
                                           GateCase{"StartDelay", 0, 2, 10, false, true},
                                           GateCase{"Destroyed", 1, 2, 0, false, false}),
                         testing_support::CaseName{});

// Slot 5 is also a living person, yet A on pad 1 reaches only slot 6. Once slot 6 goes to the
// computer, SlotOfPad answers 0 and DriveAllPads leaves keyfire[6] alone.
TEST_F(PadDriverTest, APadDrivesOnlyItsOwnSlotAndOnlyAsAPerson) {
  game.playertype[5] = 2;
  game.heading[5] = 10;
  Button(PadButton::A, true);
  testing_support::Handle([] { veltrach::DriveAllPads(game, veltrach::dxfrmmain.pending); });
  EXPECT_EQ(game.keyfire[6], 1);
  EXPECT_EQ(game.keyfire[5], 0);
  // Given to the computer, the slot is no longer the pad's.
  game.keyfire[6] = 0;
  game.playertype[6] = 1;
  EXPECT_EQ(veltrach::SlotOfPad(game, 1), 0);
  testing_support::Handle([] { veltrach::DriveAllPads(game, veltrach::dxfrmmain.pending); });
  EXPECT_EQ(game.keyfire[6], 0);
}

// Every flag is set on both slots, and PadGone for pad 1 clears only slot 6's. Unlike a release,
// this happens even when heading is 0.
TEST_F(PadDriverTest, AGonePadClearsItsSlotsFlagsAtOnce) {
  for (auto* flag :
       {&game.keyleft, &game.keyright, &game.keyforward, &game.keyreverse, &game.keyfire}) {
    (*flag)[6] = 1;
    (*flag)[5] = 1;
  }
  game.heading[6] = 0;  // even for a destroyed tank
  testing_support::Handle([] { veltrach::PadGone(game, 1, veltrach::dxfrmmain.pending); });
  EXPECT_EQ(Flags(6), (std::vector<int>{0, 0, 0, 0, 0}));
  EXPECT_EQ(Flags(5), (std::vector<int>{1, 1, 1, 1, 1}));
}

// The third argument of RumbleForHit marks destruction. Slot 5 has no pad, so only two rumbles are
// recorded, both on kDevice. The destroying one lasts longer and is no weaker on either motor.
TEST_F(PadDriverTest, HitsShakeTheSlotsPadBrieflyAndDestructionLonger) {
  veltrach::RumbleForHit(game, 6, false);
  veltrach::RumbleForHit(game, 6, true);
  veltrach::RumbleForHit(game, 5, true);  // no pad there
  const auto& rumbles = headless::Rumbles();
  ASSERT_EQ(rumbles.size(), 2u);
  EXPECT_EQ(rumbles[0].device, kDevice);
  EXPECT_EQ(rumbles[1].device, kDevice);
  EXPECT_GT(rumbles[0].ms, 0u);
  EXPECT_GT(rumbles[1].ms, rumbles[0].ms);
  EXPECT_GE(rumbles[1].low, rumbles[0].low);
  EXPECT_GE(rumbles[1].high, rumbles[0].high);
}

}  // namespace
