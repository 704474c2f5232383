// The battle as a value: a step is a function of the value and the frame's input, so a copy
// stepped with the same input stays the same, a battle rolled back and stepped again comes to
// the same frames, and the input merges, checks and clock ticks keep the rules as they were.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "battle/replay.h"
#include "sim/digest.h"
#include "sim/input.h"
#include "sim/step.h"
#include "support/case_name.h"
#include "support/scripted.h"
#include "toolkit/keys.h"

namespace veltrach {
namespace {

using testing_support::PrintTo;  // cases print as their names
using testing_support::ScriptedBattle;

// Battles for the checks: the golden ones, random battles of computer tanks as the soak plays
// them, and people on pads among computer tanks.
std::vector<ScriptedBattle> Battles() {
  std::vector<ScriptedBattle> battles = testing_support::GoldenBattles();
  std::mt19937_64 random(2026);
  auto between = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  for (int n = 1; n <= 4; ++n) {
    ScriptedBattle b =
        testing_support::Battle("SoakSeed" + std::to_string(n), between(1, 500), between(1, 5),
                                testing_support::kEightComputers, random(), {});
    for (int s = 3; s <= kSlots; ++s) b.players[static_cast<size_t>(s)] = int16_t(between(0, 1));
    b.clock_ms = static_cast<uint64_t>(between(0, 86'399'999));
    battles.push_back(b);
  }
  battles.push_back(testing_support::PadsBattle());
  return battles;
}

struct BattleCase {
  std::string name;
  ScriptedBattle battle;
};

std::vector<BattleCase> BattleCases() {
  std::vector<BattleCase> cases;
  for (const ScriptedBattle& b : Battles()) cases.push_back({b.name, b});
  return cases;
}

class StepTest : public testing_support::ScriptedTest,
                 public ::testing::WithParamInterface<BattleCase> {};

// Every frame of a battle played through the real window, stepped again from its recording: a
// copy stepped beside the original stays equal to it, and rolling back 1, 8 or 15 frames and
// stepping them again comes back to the same value.
TEST_P(StepTest, CopiesStayInStepAndRollbacksComeBackToTheSameFrames) {
  Play(GetParam().battle);
  const uint64_t played = Digest(game);
  const Replay replay = LastReplay();
  ASSERT_GT(replay.frames, 200U);

  constexpr std::array<uint32_t, 3> kDepths{1, 8, 15};
  constexpr size_t kKept = 16;
  std::array<BattleState, kKept> before{};  // the value before each of the last frames
  std::array<std::vector<InputItem>, kKept> inputs;
  BattleState b = StartValue(replay.start);
  ReplayInputs frames(replay.inputs);
  Effects fx, copy_fx, again_fx;
  std::vector<InputItem> items;
  for (uint32_t f = 0; f < replay.frames; ++f) {
    ASSERT_TRUE(frames.Next(items));
    before[f % kKept] = b;
    inputs[f % kKept] = items;
    BattleState copy = b;
    StepBattle(b, items, fx);
    StepBattle(copy, items, copy_fx);
    ASSERT_EQ(Digest(copy), Digest(b)) << "frame " << f + 1;
    for (uint32_t k : kDepths) {
      if (f + 1 < k) continue;
      BattleState again = before[(f + 1 - k) % kKept];
      for (uint32_t g = f + 1 - k; g <= f; ++g) StepBattle(again, inputs[g % kKept], again_fx);
      ASSERT_EQ(Digest(again), Digest(b)) << "frame " << f + 1 << ", rolled back " << k;
    }
  }
  if (replay.closing && frames.Next(items)) ApplyInput(b, items, fx);
  EXPECT_EQ(Digest(b), played) << "the recording comes to the battle that was played";
}

INSTANTIATE_TEST_SUITE_P(Battles, StepTest, ::testing::ValuesIn(BattleCases()),
                         testing_support::CaseName());

// Request changes folded together do what the changes did one after the other, whatever the
// gates: a battle under way or not, a person's tank or the computer's, living or destroyed.
TEST(InputTest, FoldedRequestChangesDoWhatTheyDidOneByOne) {
  std::mt19937 random(7);
  auto bits = [&] { return static_cast<uint8_t>(random() & kAllRequests); };
  Effects fx;
  for (int round = 0; round < 2000; ++round) {
    BattleState one_by_one;
    one_by_one.gamestarted = static_cast<uint8_t>(random() % 2);
    one_by_one.playertype[3] = random() % 2 == 0 ? kPerson : kComputer;
    one_by_one.heading[3] = static_cast<int16_t>(random() % 3 == 0 ? 0 : 7);
    for (auto* flag : {&one_by_one.keyleft, &one_by_one.keyright, &one_by_one.keyforward,
                       &one_by_one.keyreverse, &one_by_one.keyfire}) {
      (*flag)[3] = static_cast<uint8_t>(random() % 2);
    }
    BattleState folded = one_by_one;
    std::vector<InputItem> input;
    for (int i = static_cast<int>(random() % 6); i >= 0; --i) {
      // A key is one bit pressed or released; a pad presses and releases several at once.
      const uint8_t press = bits();
      const InputItem item = RequestsItem(3, press, static_cast<uint8_t>(bits() & ~press));
      ApplyInput(one_by_one, std::span(&item, 1), fx);
      AppendInput(input, item);
    }
    ASSERT_LE(input.size(), 1U);
    ApplyInput(folded, input, fx);
    ASSERT_EQ(Digest(folded), Digest(one_by_one)) << "round " << round;
  }
}

TEST(InputTest, ChangesOfOtherSlotsOrAcrossATickAreKeptApart) {
  std::vector<InputItem> input;
  AppendInput(input, RequestsItem(1, kRequestLeft, 0));
  AppendInput(input, RequestsItem(2, kRequestLeft, 0));
  AppendInput(input, TickItem(InputKind::TurnTick));
  AppendInput(input, RequestsItem(2, 0, kRequestLeft));
  AppendInput(input, RequestsItem(2, kRequestFire, 0));
  ASSERT_EQ(input.size(), 4U);
  EXPECT_EQ(input[3], RequestsItem(2, kRequestFire, kRequestLeft));
}

struct ItemCase {
  std::string name;
  InputItem item;
  bool valid;
};

class ValidInputTest : public ::testing::TestWithParam<ItemCase> {};

// Input from a file or another machine is checked item by item; the step passes over an item
// that names no slot or asks for more than the five requests, and changes nothing for it.
TEST_P(ValidInputTest, OnlyWellFormedItemsCount) {
  const ItemCase& c = GetParam();
  EXPECT_EQ(ValidInput(c.item), c.valid);
  BattleState b;
  b.gamestarted = 1;
  b.playertype.fill(kPerson);
  b.heading.fill(5);
  const uint64_t before = Digest(b);
  Effects fx;
  if (!c.valid) {
    ApplyInput(b, std::span(&c.item, 1), fx);
    EXPECT_EQ(Digest(b), before);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Items, ValidInputTest,
    ::testing::Values(ItemCase{"Request", RequestsItem(8, kAllRequests, 0), true},
                      ItemCase{"RequestOfSlotZero", RequestsItem(0, kRequestFire, 0), false},
                      ItemCase{"RequestOfSlotNine", RequestsItem(9, kRequestFire, 0), false},
                      ItemCase{"PressBeyondTheFive", RequestsItem(1, 32, 0), false},
                      ItemCase{"ReleaseBeyondTheFive", RequestsItem(1, 0, 128), false},
                      ItemCase{"ClearOfSlotNine", {InputKind::Clear, 9, 0, 0, 0.0F}, false},
                      ItemCase{"ReloadOfSlotZero", TickItem(InputKind::ReloadTick, 0), false},
                      ItemCase{"TurnTick", TickItem(InputKind::TurnTick), true},
                      ItemCase{"UnknownKind", {InputKind{9}, 1, 0, 0, 0.0F}, false}),
    testing_support::CaseName());

// On the battle clock the rule timers tick from the frame number alone: the turning every 35 ms
// (every second or third frame), play after 3000 ms (frame 180), new targets every 3000 ms, and
// a gun 300 ms after it fired.
TEST(BattleClockTest, TicksComeWhereTheWindowTimersWould) {
  BattleState b;
  b.playertype = testing_support::kTwoPeople;
  b.armoursetting = 5;
  b.reloadtime = 300;
  b.maxshells = kMaxShells;
  StartBattle(b, 0.0F);
  std::vector<uint32_t> turns, starts, targets, reloads;
  std::vector<InputItem> input;
  Effects fx;
  for (uint32_t frame = 0; frame < 420; ++frame) {
    input.clear();
    BattleClockTicks(b, input);
    for (const InputItem& item : input) {
      if (item.kind == InputKind::TurnTick) turns.push_back(b.frame);
      if (item.kind == InputKind::StartTick) starts.push_back(b.frame);
      if (item.kind == InputKind::TargetTick) targets.push_back(b.frame);
      if (item.kind == InputKind::ReloadTick && item.slot == 1) reloads.push_back(b.frame);
    }
    // Slot 1 asks to fire from the first frame of play on.
    if (b.gamestarted == 1) input.push_back(RequestsItem(1, kRequestFire, 0));
    StepBattle(b, input, fx);
  }
  ASSERT_GE(turns.size(), 10U);
  EXPECT_EQ(std::vector<uint32_t>(turns.begin(), turns.begin() + 6),
            (std::vector<uint32_t>{3, 5, 7, 9, 11, 13}));
  EXPECT_EQ(turns.size(), 199U) << "420 frames of 50/3 ms hold 199 whole intervals of 35 ms";
  EXPECT_EQ(starts, (std::vector<uint32_t>{180}));
  EXPECT_EQ(targets, (std::vector<uint32_t>{180, 360}));
  // The gun's first tick at 300 ms; then 300 ms after each shot: the shot of frame 182 is made
  // at the time of the pause after frame 181, and 300 ms later is the pause after frame 199.
  ASSERT_GE(reloads.size(), 3U);
  EXPECT_EQ(reloads[0], 18U);
  EXPECT_EQ(reloads[1], 199U);
  EXPECT_EQ(reloads[2] - reloads[1], 18U);
}

// A fault is an outcome, not an exception: the step stops there and steps no more.
TEST(StepFaultTest, AValueBeyondItsRangeStopsTheBattle) {
  BattleState b;
  b.playertype = testing_support::kTwoPeople;
  b.armoursetting = 5;
  b.reloadtime = 300;
  b.maxshells = kMaxShells;
  StartBattle(b, 0.0F);
  b.gamestarted = 1;
  // Slot 1's shell flies up into slot 2's tank, whose armour cannot go lower.
  b.armour[2] = std::numeric_limits<int16_t>::min();
  b.shellheading[0] = 1;
  b.shellx[0] = b.tankx[2];
  b.shelly[0] = b.tanky[2] + 9;
  b.shellspeed[0] = 180;
  b.shellowner[0] = 1;
  Effects fx;
  StepBattle(b, {}, fx);
  EXPECT_EQ(b.outcome, Outcome::Fault);
  EXPECT_EQ(static_cast<Fault>(b.fault), Fault::ArmourUnderflow);
  const uint64_t stopped = Digest(b);
  StepBattle(b, {}, fx);
  EXPECT_EQ(Digest(b), stopped);
}

}  // namespace
}  // namespace veltrach
