// Keyboard control: the key map, the gating of presses and releases, Escape, and the turning tick.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "battle/dxfrmmain.h"
#include "battle/dxfrmwin.h"
#include "battle/game.h"
#include "support/case_name.h"
#include "support/harness.h"
#include "toolkit/headless/headless.h"

namespace veltrach {
namespace {

using testing_support::PrintTo;  // cases print as their names

// The five request flags a key can set, in the order kAllFlags and FlagSnapshot use.
enum class Flag { Left, Forward, Right, Reverse, Fire };

// Maps a Flag to its per-slot table in the global game. The return after the switch is reached
// only by a value outside the enum.
PerSlot<uint8_t>& FlagTable(Flag flag) {
  switch (flag) {
    case Flag::Left:
      return game.keyleft;
    case Flag::Forward:
      return game.keyforward;
    case Flag::Right:
      return game.keyright;
    case Flag::Reverse:
      return game.keyreverse;
    case Flag::Fire:
      return game.keyfire;
  }
  return game.keyfire;
}

constexpr std::array<Flag, 5> kAllFlags{Flag::Left, Flag::Forward, Flag::Right, Flag::Reverse,
                                        Flag::Fire};

// All five request flags of all eight slots, to compare before and after a key event.
using FlagSnapshot = std::array<PerSlot<uint8_t>, 5>;

// Copies each table by value, so the snapshot stays as it was when the handlers later write the
// flags.
FlagSnapshot Snapshot() {
  FlagSnapshot snapshot{};
  for (size_t i = 0; i < kAllFlags.size(); ++i) snapshot[i] = FlagTable(kAllFlags[i]);
  return snapshot;
}

// Fills every element of all five tables with the same value.
void SetAllFlags(uint8_t value) {
  for (Flag flag : kAllFlags) FlagTable(flag).fill(value);
}

struct Key {
  const char* name;
  int16_t code;
  int slot;
  Flag flag;
};

// Codes are Windows virtual-key codes. The arrows (37–40) with Enter drive slot 1, and A, W, D, S
// with Space drive slot 2.
const Key kKeys[] = {
    {"LeftArrow", 37, 1, Flag::Left},   {"UpArrow", 38, 1, Flag::Forward},
    {"RightArrow", 39, 1, Flag::Right}, {"DownArrow", 40, 1, Flag::Reverse},
    {"Enter", 13, 1, Flag::Fire},       {"A", 65, 2, Flag::Left},
    {"W", 87, 2, Flag::Forward},        {"D", 68, 2, Flag::Right},
    {"S", 83, 2, Flag::Reverse},        {"Space", 32, 2, Flag::Fire},
};

// The situations a key event can meet, and whether a press and a release then reach the flag.
enum class Gate {
  Open,
  ResultBoxVisible,
  StartDelay,
  SlotDrivenByComputer,
  SlotTankDestroyed,
  OtherSlotDrivenByComputer,
  OtherSlotTankDestroyed,
  ShiftHeld,
  CtrlHeld,
  ShiftCtrlAltHeld,
};

struct GateRule {
  Gate gate;
  const char* name;
  bool press_sets;
  bool release_clears;
};

// A visible result box or a destroyed tank blocks both presses and releases. The start delay and a
// computer in the key's slot block only presses, so a held key can still be let go. Another slot's
// state and the modifier keys block nothing.
const GateRule kGates[] = {
    {Gate::Open, "Open", true, true},
    {Gate::ResultBoxVisible, "ResultBoxVisible", false, false},
    {Gate::StartDelay, "StartDelay", false, true},
    {Gate::SlotDrivenByComputer, "SlotDrivenByComputer", false, true},
    {Gate::SlotTankDestroyed, "SlotTankDestroyed", false, false},
    {Gate::OtherSlotDrivenByComputer, "OtherSlotDrivenByComputer", true, true},
    {Gate::OtherSlotTankDestroyed, "OtherSlotTankDestroyed", true, true},
    {Gate::ShiftHeld, "ShiftHeld", true, true},
    {Gate::CtrlHeld, "CtrlHeld", true, true},
    {Gate::ShiftCtrlAltHeld, "ShiftCtrlAltHeld", true, true},
};

class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override { StartAfresh(); }
  void TearDown() override { testing_support::ResetProgram(); }

  // The state every test starts from: a battle under way, people in slots 1 and 2.
  static void StartAfresh() {
    // The tests index slots 1 to 8, and Apply uses playertype 1 for a computer and heading 0 for a
    // destroyed tank. Every tank starts alive, with people in slots 1 and 2 both at heading 1.
    testing_support::ResetProgram();
    game.gamestarted = 1;
    game.playertype = {0, 2, 2, 1, 1, 1, 1, 1, 1};
    game.heading = {0, 1, 1, 19, 19, 1, 1, 19, 19};
    // quitflag starts at 0, so any Escape effect is visible.
    dxfrmmain.quitflag = 0;
  }

  // Puts the battle into the gate's situation for a key of `slot`; returns the shift state.
  static int16_t Apply(Gate gate, int slot) {
    // 3 - slot gives 2 for slot 1 and 1 for slot 2, the other person's slot.
    const int other = 3 - slot;
    switch (gate) {
      case Gate::Open:
        break;
      case Gate::ResultBoxVisible:
        dxfrmwin.Show();
        break;
      case Gate::StartDelay:
        game.gamestarted = 0;
        break;
      case Gate::SlotDrivenByComputer:
        game.playertype[slot] = 1;
        break;
      case Gate::SlotTankDestroyed:
        game.heading[slot] = 0;
        break;
      case Gate::OtherSlotDrivenByComputer:
        game.playertype[other] = 1;
        break;
      case Gate::OtherSlotTankDestroyed:
        game.heading[other] = 0;
        break;
      // The shift state uses 1 for Shift, 2 for Ctrl and 4 for Alt, so 7 holds all three. These
      // gates change nothing else in the game.
      case Gate::ShiftHeld:
        return 1;
      case Gate::CtrlHeld:
        return 2;
      case Gate::ShiftCtrlAltHeld:
        return 7;
    }
    return 0;
  }
};

// Every mapped key, pressed and released, in every situation: one test per key, each situation
// and direction from a fresh start.

class KeyEventTest : public KeyboardTest, public ::testing::WithParamInterface<Key> {
 protected:
  static void ExpectEvent(const Key& key, const GateRule& gate, bool press) {
    // Sets every flag to the opposite of what the event would write, 0 before a press and 1 before
    // a release, so any flag the event reaches is seen changing.
    SetAllFlags(press ? 0 : 1);
    const int16_t shift = Apply(gate.gate, key.slot);
    // The snapshot is taken after Apply, so only the key's own slot and flag may differ from it.
    FlagSnapshot expected = Snapshot();
    const bool reaches = press ? gate.press_sets : gate.release_clears;
    if (reaches) {
      for (size_t i = 0; i < kAllFlags.size(); ++i) {
        if (kAllFlags[i] == key.flag) expected[i][key.slot] = press ? 1 : 0;
      }
    }

    if (press) {
      testing_support::Handle([&] { dxfrmmain.Form_KeyDown(key.code, shift); });
    } else {
      testing_support::Handle([&] { dxfrmmain.Form_KeyUp(key.code, shift); });
    }

    EXPECT_EQ(Snapshot(), expected);
    // A mapped key never sets quitflag.
    EXPECT_EQ(dxfrmmain.quitflag, 0);
  }
};

TEST_P(KeyEventTest, ReachesOnlyItsOwnFlagWhenTheGateAllows) {
  const Key& key = GetParam();
  for (const GateRule& gate : kGates) {
    for (bool press : {true, false}) {
      SCOPED_TRACE(std::string(press ? "Press" : "Release") + key.name + "_" + gate.name);
      // Starting afresh for each gate and direction undoes the previous Apply, such as a shown
      // result box or a zeroed heading.
      StartAfresh();
      ExpectEvent(key, gate, press);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(KeyMap, KeyEventTest, ::testing::ValuesIn(kKeys),
                         testing_support::CaseName());

// Keys outside the map change nothing, pressed or released, whatever the flags hold.

struct UnmappedKey {
  const char* name;
  int16_t code;
};

class UnmappedKeyTest : public KeyboardTest, public ::testing::WithParamInterface<UnmappedKey> {};

TEST_P(UnmappedKeyTest, ChangesNothing) {
  // Both flag values are tried, so an unmapped press that set a flag, or a release that cleared
  // one, would show.
  for (uint8_t value : {uint8_t{0}, uint8_t{1}}) {
    SetAllFlags(value);
    const FlagSnapshot before = Snapshot();
    testing_support::Handle([&] { dxfrmmain.Form_KeyDown(GetParam().code, 0); });
    testing_support::Handle([&] { dxfrmmain.Form_KeyUp(GetParam().code, 0); });
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(dxfrmmain.quitflag, 0);
  }
}

// 97 is the numpad 1 key although it equals the character code of lowercase a. The codes -1 and
// 32000 lie outside every mapped code.
INSTANTIATE_TEST_SUITE_P(KeyMap, UnmappedKeyTest,
                         ::testing::Values(UnmappedKey{"None", 0}, UnmappedKey{"Shift", 16},
                                           UnmappedKey{"Ctrl", 17}, UnmappedKey{"CapsLock", 20},
                                           UnmappedKey{"Q", 81}, UnmappedKey{"Home", 36},
                                           UnmappedKey{"Numpad4", 100},
                                           UnmappedKey{"Numpad1LowercaseA", 97},
                                           UnmappedKey{"F1", 112}, UnmappedKey{"Negative", -1},
                                           UnmappedKey{"Large", 32000}),
                         testing_support::CaseName());

// Escape: a press asks to leave the battle unless the result box is up; its release does nothing.

struct EscapeCase {
  const char* name;
  Gate gate;
  bool both_tanks_destroyed;
  bool press;
  uint8_t quitflag;
};

class EscapeTest : public KeyboardTest, public ::testing::WithParamInterface<EscapeCase> {};

TEST_P(EscapeTest, SetsQuitFlagOnPress) {
  const EscapeCase& c = GetParam();
  const int16_t shift = Apply(c.gate, 1);
  // Both people's tanks destroyed still lets Escape set the flag, unlike the movement keys.
  if (c.both_tanks_destroyed) game.heading[1] = game.heading[2] = 0;
  const FlagSnapshot before = Snapshot();

  if (c.press) {
    testing_support::Handle([&] { dxfrmmain.Form_KeyDown(27, shift); });
  } else {
    testing_support::Handle([&] { dxfrmmain.Form_KeyUp(27, shift); });
  }

  EXPECT_EQ(dxfrmmain.quitflag, c.quitflag);
  // Escape touches no request flag.
  EXPECT_EQ(Snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Escape, EscapeTest,
    ::testing::Values(
        EscapeCase{"PressDuringPlay", Gate::Open, false, true, 1},
        EscapeCase{"PressDuringStartDelay", Gate::StartDelay, false, true, 1},
        EscapeCase{"PressWithResultBoxVisible", Gate::ResultBoxVisible, false, true, 0},
        EscapeCase{"PressWithBothPeoplesTanksDestroyed", Gate::Open, true, true, 1},
        EscapeCase{"PressBySlot1sComputer", Gate::SlotDrivenByComputer, false, true, 1},
        EscapeCase{"PressWithShift", Gate::ShiftHeld, false, true, 1},
        EscapeCase{"Release", Gate::Open, false, false, 0},
        EscapeCase{"ReleaseDuringStartDelay", Gate::StartDelay, false, false, 0}),
    testing_support::CaseName());

TEST_F(KeyboardTest, EscapeStaysSetAfterItsRelease) {
  testing_support::Handle([&] { dxfrmmain.Form_KeyDown(27, 0); });
  testing_support::Handle([&] { dxfrmmain.Form_KeyUp(27, 0); });
  // The release does not clear the flag the press set.
  EXPECT_EQ(dxfrmmain.quitflag, 1);
}

// The turning tick.

struct TurnCase {
  const char* name;
  uint8_t keyleft;
  uint8_t keyright;
  int16_t heading;
  int16_t expected;
};

class TurnTest : public KeyboardTest, public ::testing::WithParamInterface<TurnCase> {};

TEST_P(TurnTest, TurnsEverySlotOneStep) {
  const TurnCase& c = GetParam();
  // Who drives and whether play has begun make no difference to turning.
  game.gamestarted = 0;
  // Every slot gets the same keys and heading, so one tick must move all of them alike.
  game.playertype = {0, 2, 1, 1, 0, 1, 1, 1, 1};
  for (int slot = 1; slot <= kSlots; ++slot) {
    game.keyleft[slot] = c.keyleft;
    game.keyright[slot] = c.keyright;
    game.heading[slot] = c.heading;
  }

  // A heading runs from 1 to 36 and wraps round, and a heading of 0 is left as it is.
  testing_support::Handle([&] { dxfrmmain.timerturn_Timer(); });

  for (int slot = 1; slot <= kSlots; ++slot) {
    EXPECT_EQ(game.heading[slot], c.expected) << "slot " << slot;
    EXPECT_EQ(game.keyleft[slot], c.keyleft);
    EXPECT_EQ(game.keyright[slot], c.keyright);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Turning, TurnTest,
    ::testing::Values(
        TurnCase{"LeftFrom2", 1, 0, 2, 1}, TurnCase{"LeftWrapsFrom1To36", 1, 0, 1, 36},
        TurnCase{"LeftFrom36", 1, 0, 36, 35}, TurnCase{"LeftFrom19", 1, 0, 19, 18},
        TurnCase{"RightFrom35", 0, 1, 35, 36}, TurnCase{"RightWrapsFrom36To1", 0, 1, 36, 1},
        TurnCase{"RightFrom1", 0, 1, 1, 2}, TurnCase{"RightFrom19", 0, 1, 19, 20},
        TurnCase{"BothHeldAt1", 1, 1, 1, 1}, TurnCase{"BothHeldAt36", 1, 1, 36, 36},
        TurnCase{"NeitherHeld", 0, 0, 10, 10}, TurnCase{"LeftOnDestroyedTank", 1, 0, 0, 0},
        TurnCase{"RightOnDestroyedTank", 0, 1, 0, 0}, TurnCase{"BothOnDestroyedTank", 1, 1, 0, 0}),
    testing_support::CaseName());

TEST_F(KeyboardTest, TurningTickDoesNothingWhileTheResultBoxIsVisible) {
  game.keyleft[1] = 1;
  game.keyright[3] = 1;
  dxfrmwin.Show();
  testing_support::Handle([&] { dxfrmmain.timerturn_Timer(); });
  // Slot 1 stays at 1 and slot 3 at 19, their starting headings.
  EXPECT_EQ(game.heading[1], 1);
  EXPECT_EQ(game.heading[3], 19);
}

TEST_F(KeyboardTest, FullCircleTakesThirtySixTicks) {
  testing_support::Handle([&] { dxfrmmain.Form_KeyDown(39, 0); });
  for (int tick = 1; tick <= 36; ++tick) {
    testing_support::Handle([&] { dxfrmmain.timerturn_Timer(); });
    // Turning right from heading 1, tick t gives t % 36 + 1, so tick 35 gives 36 and tick 36 wraps
    // to 1.
    EXPECT_EQ(game.heading[1], tick % 36 + 1) << "tick " << tick;
  }
}

// Sequences of events.

TEST_F(KeyboardTest, BothTurnKeysHeldCancelUntilOneIsReleased) {
  // Slot 2 starts at 10, so turning either way has room without wrapping.
  game.heading[2] = 10;
  testing_support::Handle([&] { dxfrmmain.Form_KeyDown(65, 0); });  // A
  testing_support::Handle([&] { dxfrmmain.Form_KeyDown(68, 0); });  // D
  testing_support::Handle([&] { dxfrmmain.timerturn_Timer(); });
  testing_support::Handle([&] { dxfrmmain.timerturn_Timer(); });
  EXPECT_EQ(game.heading[2], 10);

  testing_support::Handle([&] { dxfrmmain.Form_KeyUp(68, 0); });
  testing_support::Handle([&] { dxfrmmain.timerturn_Timer(); });
  // With only A held, the heading drops by one, from 10 to 9.
  EXPECT_EQ(game.heading[2], 9);

  testing_support::Handle([&] { dxfrmmain.Form_KeyDown(68, 0); });
  testing_support::Handle([&] { dxfrmmain.Form_KeyUp(65, 0); });
  testing_support::Handle([&] { dxfrmmain.timerturn_Timer(); });
  // Pressing D again and then releasing A turns right, from 9 back to 10.
  EXPECT_EQ(game.heading[2], 10);
}

TEST_F(KeyboardTest, KeyRepeatIsHarmless) {
  // Repeated presses leave the flag at 1 rather than counting them, so a single release clears it.
  for (int repeat = 0; repeat < 5; ++repeat)
    testing_support::Handle([&] { dxfrmmain.Form_KeyDown(38, 0); });
  EXPECT_EQ(game.keyforward[1], 1);
  testing_support::Handle([&] { dxfrmmain.Form_KeyUp(38, 0); });
  EXPECT_EQ(game.keyforward[1], 0);
}

TEST_F(KeyboardTest, PressInStartDelaySetsNothingAndReleaseStillClears) {
  game.gamestarted = 0;
  game.keyfire[1] = 1;  // left over from the battle's set-up
  testing_support::Handle([&] { dxfrmmain.Form_KeyDown(38, 0); });
  EXPECT_EQ(game.keyforward[1], 0);
  // Enter's release clears the fire flag left over from the set-up, even during the delay.
  testing_support::Handle([&] { dxfrmmain.Form_KeyUp(13, 0); });
  EXPECT_EQ(game.keyfire[1], 0);

  game.gamestarted = 1;
  testing_support::Handle([&] { dxfrmmain.Form_KeyDown(38, 0); });
  EXPECT_EQ(game.keyforward[1], 1);
}

TEST_F(KeyboardTest, DestroyedTanksFlagsStayAsTheyWere) {
  testing_support::Handle([&] { dxfrmmain.Form_KeyDown(87, 0); });  // W
  testing_support::Handle([&] { dxfrmmain.Form_KeyDown(65, 0); });  // A
  // The heading is zeroed between the presses and the releases.
  game.heading[2] = 0;                                              // hit by its last shell

  testing_support::Handle([&] { dxfrmmain.Form_KeyUp(87, 0); });
  testing_support::Handle([&] { dxfrmmain.Form_KeyUp(65, 0); });
  testing_support::Handle([&] { dxfrmmain.Form_KeyDown(32, 0); });  // Space
  testing_support::Handle([&] { dxfrmmain.timerturn_Timer(); });

  // Releases no longer reach a destroyed tank's flags, so W and A stay set, Space's press sets
  // nothing, and the tick does not turn heading 0.
  EXPECT_EQ(game.keyforward[2], 1);
  EXPECT_EQ(game.keyleft[2], 1);
  EXPECT_EQ(game.keyfire[2], 0);
  EXPECT_EQ(game.heading[2], 0);
}

TEST_F(KeyboardTest, ReleaseClearsTheComputersRequestInAPersonsSlot) {
  // Slot 1 is now driven by the computer, with requests of its own already set.
  game.playertype[1] = 1;
  game.keyforward[1] = game.keyright[1] = game.keyfire[1] = 1;
  testing_support::Handle([&] { dxfrmmain.Form_KeyDown(37, 0); });
  // The person's Left press is refused in a computer's slot.
  EXPECT_EQ(game.keyleft[1], 0);
  testing_support::Handle([&] { dxfrmmain.Form_KeyUp(39, 0); });
  // A release still clears the computer's Right request, while Forward and Fire, whose keys were
  // not released, stay set.
  EXPECT_EQ(game.keyright[1], 0);
  EXPECT_EQ(game.keyforward[1], 1);
  EXPECT_EQ(game.keyfire[1], 1);
}

TEST_F(KeyboardTest, TwoPeopleDriveAtOnce) {
  testing_support::Handle([&] { dxfrmmain.Form_KeyDown(38, 0); });  // Up
  testing_support::Handle([&] { dxfrmmain.Form_KeyDown(83, 0); });  // S
  testing_support::Handle([&] { dxfrmmain.Form_KeyDown(39, 0); });  // Right
  testing_support::Handle([&] { dxfrmmain.Form_KeyDown(65, 0); });  // A
  testing_support::Handle([&] { dxfrmmain.timerturn_Timer(); });
  EXPECT_EQ(game.keyforward[1], 1);
  EXPECT_EQ(game.keyreverse[2], 1);
  // In one tick slot 1 turns right from 1 to 2, and slot 2 turns left from 1, wrapping to 36.
  EXPECT_EQ(game.heading[1], 2);
  EXPECT_EQ(game.heading[2], 36);
}

}  // namespace
}  // namespace veltrach
