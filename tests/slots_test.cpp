// The menu with game pads: each slot's cycle with none, one and three pads, joining with A,
// leaving with B, Start, and pads that come and go while the menu shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battle/dxfrmmain.h"
#include "frontend/dxfrmmenu.h"
#include "frontend/slots.h"
#include "players/pads.h"
#include "support/case_name.h"
#include "support/harness.h"

namespace {

using testing_support::PrintTo;  // cases print as their names

using tk::PadButton;
using veltrach::dxfrmmenu;
using veltrach::game;

class SlotsTest : public testing_support::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    // ASSERT_TRUE in SetUp is a fatal failure, so if StartProgram fails gtest skips the test body
    // rather than running it against a program that never started.
    ASSERT_TRUE(StartProgram());
  }
  // Connects `count` pads, devices 100, 101, …, numbered 1, 2, … in that order.
  static void ConnectPads(int count) {
    // All pads are queued first and handled by one DoEvents, so the menu has seen every pad before
    // the test's first step.
    for (int i = 0; i < count; ++i) headless::PadAdded(100 + i);
    tk::DoEvents();
  }
  // Both the down and the up event are queued before DoEvents, so by the time the test checks the
  // result the button has been released again.
  static void Press(int32_t device, PadButton button) {
    headless::PadButton(device, button, true);
    headless::PadButton(device, button, false);
    tk::DoEvents();
  }
  static void ClickSlot(int slot) {
    // The slot's picture control is found by name, e.g. slot 3 is "picp3".
    headless::Click(dxfrmmenu, "picp" + std::to_string(slot));
    tk::DoEvents();
  }
  static std::string PictureOf(int slot) {
    const std::string& path = dxfrmmenu.picp(slot).picture_path();
    // Keeps only the file name, e.g. ".../pics/pad1.bmp" gives "pad1.bmp"; with no '/' rfind gives
    // npos, npos + 1 wraps to 0, and the whole path is returned.
    return path.substr(path.rfind('/') + 1);
  }
  // What the slot shows, and its driver as "type/pad".
  static std::string DriverOfSlot(int slot) {
    // The cases pair pictures with drivers: "none.bmp 0/0" is no driver, "comp.bmp 1/0" the
    // computer, "p1h.bmp 2/0" and "p2h.bmp 2/0" a person at the keyboard, and "pad2.bmp 2/2" a
    // person on pad 2.
    return PictureOf(slot) + " " + std::to_string(game.playertype[slot]) + "/" +
           std::to_string(game.padnumber[slot]);
  }
  // The same after each of `clicks` clicks.
  static std::vector<std::string> Cycle(int slot, int clicks) {
    // One entry per click, so the callers' cycle.size() clicks line up entry by entry with the
    // expected list.
    std::vector<std::string> seen;
    for (int i = 0; i < clicks; ++i) {
      ClickSlot(slot);
      seen.push_back(DriverOfSlot(slot));
    }
    return seen;
  }
};

// One cycle case: how many pads to connect, which slot to click, which pads other slots hold
// first, and what the slot shows after each click.
struct CycleCase {
  const char* name;
  int pads;
  int slot;
  // Slots given a pad before the cycle: {slot, pad}.
  std::vector<std::pair<int, int>> taken;
  std::vector<std::string> cycle;
};

class SlotCycleTest : public SlotsTest, public ::testing::WithParamInterface<CycleCase> {};

TEST_P(SlotCycleTest, ClicksGoRoundTheSlotsDrivers) {
  const CycleCase& c = GetParam();
  ConnectPads(c.pads);
  // Gives the slot a person on that pad directly, so that pad is not offered in the clicked slot.
  // In ThreePadsOneTaken, pad 2 sits in slot 7, so slot 8 cycles pad 1, pad 3, none and then the
  // computer.
  for (const auto& [slot, pad] : c.taken) dxfrmmenu.SetSlot(slot, {2, int16_t(pad)});
  EXPECT_EQ(Cycle(c.slot, static_cast<int>(c.cycle.size())), c.cycle);
}

INSTANTIATE_TEST_SUITE_P(
    Pads, SlotCycleTest,
    ::testing::Values(
        CycleCase{"NoPadSlot1", 0, 1, {}, {"comp.bmp 1/0", "p1h.bmp 2/0"}},
        CycleCase{"NoPadSlot2", 0, 2, {}, {"comp.bmp 1/0", "p2h.bmp 2/0"}},
        CycleCase{"NoPadSlot5", 0, 5, {}, {"none.bmp 0/0", "comp.bmp 1/0"}},
        CycleCase{"OnePadSlot1", 1, 1, {}, {"pad1.bmp 2/1", "comp.bmp 1/0", "p1h.bmp 2/0"}},
        CycleCase{"OnePadSlot3", 1, 3, {}, {"pad1.bmp 2/1", "none.bmp 0/0", "comp.bmp 1/0"}},
        CycleCase{"OnePadTakenElsewhere", 1, 5, {{3, 1}}, {"none.bmp 0/0", "comp.bmp 1/0"}},
        CycleCase{"ThreePadsSlot2",
                  3,
                  2,
                  {},
                  {"pad1.bmp 2/1", "pad2.bmp 2/2", "pad3.bmp 2/3", "comp.bmp 1/0", "p2h.bmp 2/0"}},
        CycleCase{"ThreePadsOneTaken",
                  3,
                  8,
                  {{7, 2}},
                  {"pad1.bmp 2/1", "pad3.bmp 2/3", "none.bmp 0/0", "comp.bmp 1/0"}},
        CycleCase{
            "ThreePadsAllTaken", 3, 4, {{3, 1}, {5, 2}, {1, 3}}, {"none.bmp 0/0", "comp.bmp 1/0"}}),
    testing_support::CaseName{});

// A picture that cannot be read: every click still moves the slot on, passing over the driver
// it would show, and the player hears of it once, not at every click.
struct MissingCase {
  // The picture left out of the copied pics folder, and the number of pads and the slot clicked
  // while it is missing.
  const char* name;
  const char* missing;
  int pads;
  int slot;
  std::vector<std::string> cycle;
  const char* told;  // the end of the one message
};

class MissingPictureTest : public SlotsTest, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(MissingPictureTest, ClicksPassOverItWithOneMessage) {
  const MissingCase& c = GetParam();
  ConnectPads(c.pads);
  // The folder is spoilt after the pads connect and before any click, so every click meets the
  // missing picture. In Pad1TwoPadsSlot1, slot 1 cycles pad 2, computer and keyboard, then wraps
  // to pad 2 without ever showing pad 1.
  folder.CopyPicsWithout(c.missing);
  EXPECT_EQ(Cycle(c.slot, static_cast<int>(c.cycle.size())), c.cycle);
  // Exactly one message, even though several clicks pass over the missing driver. ASSERT stops
  // here, so indexing [0] below only happens when the message exists.
  ASSERT_EQ(headless::Messages().size(), 1U);
  const std::string& text = headless::Messages()[0].text;
  // The message is checked in three pieces, each within the full text: the fixed opening, the path
  // under pics/, and the closing sentence naming what cannot happen until the picture is back.
  EXPECT_NE(text.find("A picture of the menu cannot be used: "), std::string::npos) << text;
  EXPECT_NE(text.find(std::string("pics/") + c.missing), std::string::npos) << text;
  EXPECT_NE(text.find(std::string(". Until it can, ") + c.told + "."), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, MissingPictureTest,
    ::testing::Values(MissingCase{"Pad1OnePadSlot3",
                                  "pad1.bmp",
                                  1,
                                  3,
                                  {"none.bmp 0/0", "comp.bmp 1/0", "none.bmp 0/0", "comp.bmp 1/0"},
                                  "pad 1 cannot take a slot"},
                      MissingCase{"Pad1TwoPadsSlot1",
                                  "pad1.bmp",
                                  2,
                                  1,
                                  {"pad2.bmp 2/2", "comp.bmp 1/0", "p1h.bmp 2/0", "pad2.bmp 2/2"},
                                  "pad 1 cannot take a slot"},
                      MissingCase{"NoneOnePadSlot5",
                                  "none.bmp",
                                  1,
                                  5,
                                  {"pad1.bmp 2/1", "comp.bmp 1/0", "pad1.bmp 2/1"},
                                  "no slot can be left empty"},
                      MissingCase{"ComputerNoPadSlot2",
                                  "comp.bmp",
                                  0,
                                  2,
                                  {"p2h.bmp 2/0", "p2h.bmp 2/0"},
                                  "the computer cannot take a slot"},
                      MissingCase{"KeyboardOnePadSlot1",
                                  "p1h.bmp",
                                  1,
                                  1,
                                  {"pad1.bmp 2/1", "comp.bmp 1/0", "pad1.bmp 2/1"},
                                  "Player 1 cannot go back to the keyboard"}),
    testing_support::CaseName{});

TEST_F(SlotsTest, APadWhosePictureIsMissingJoinsNothingAndIsToldOnce) {
  ConnectPads(2);
  // Pad 1's picture is missing. Both presses of A on device 100 leave slot 3 with the computer and
  // produce only one message. Pad 2 can then take slot 3, the slot pad 1 could not take.
  folder.CopyPicsWithout("pad1.bmp");
  Press(100, PadButton::A);
  Press(100, PadButton::A);
  EXPECT_EQ(DriverOfSlot(3), "comp.bmp 1/0");
  EXPECT_EQ(headless::Messages().size(), 1U);
  Press(101, PadButton::A);
  EXPECT_EQ(DriverOfSlot(3), "pad2.bmp 2/2");
}

TEST_F(SlotsTest, AJoinsTheLowestSlotWithoutAPerson) {
  ConnectPads(3);
  // Slots 1 and 2 already hold people, so the lowest slot without a person is slot 3.
  Press(101, PadButton::A);  // pad 2
  EXPECT_EQ(game.playertype[3], 2);
  EXPECT_EQ(game.padnumber[3], 2);
  EXPECT_EQ(PictureOf(3), "pad2.bmp");
  // A pad already playing stays where it is.
  Press(101, PadButton::A);
  EXPECT_EQ(game.playertype[4], 1);
  // Nobody's slot counts as one without a person too.
  ClickSlot(4);
  ClickSlot(4);
  ClickSlot(4);
  ASSERT_EQ(game.playertype[4], 0);
  ClickSlot(1);
  ClickSlot(1);
  ClickSlot(1);
  ASSERT_EQ(game.playertype[1], 1);
  Press(100, PadButton::A);
  EXPECT_EQ(game.padnumber[1], 1);
  EXPECT_EQ(PictureOf(1), "pad1.bmp");
  Press(102, PadButton::A);
  EXPECT_EQ(game.playertype[4], 2);
  EXPECT_EQ(game.padnumber[4], 3);
  // Element 0 comes before slot 1 and stays 0 here; slots 1 to 8 follow.
  EXPECT_EQ(game.playertype, (veltrach::PerSlot<int16_t>{0, 2, 2, 2, 2, 1, 1, 1, 1}));
}

TEST_F(SlotsTest, AWithEveryoneAPersonChangesNothing) {
  ConnectPads(7);
  // Six presses fill slots 3 to 8 with pads 1 to 6. Slots 1 and 2 keep pad number 0, which is the
  // keyboard.
  for (int32_t d = 100; d < 106; ++d) Press(d, PadButton::A);
  EXPECT_EQ(game.playertype, (veltrach::PerSlot<int16_t>{0, 2, 2, 2, 2, 2, 2, 2, 2}));
  EXPECT_EQ(game.padnumber, (veltrach::PerSlot<int16_t>{0, 0, 0, 1, 2, 3, 4, 5, 6}));
  Press(106, PadButton::A);
  // Pad 7 finds a person in every slot, so SlotOfPad reports 0, meaning no slot.
  EXPECT_EQ(veltrach::SlotOfPad(veltrach::game, 7), 0);
}

TEST_F(SlotsTest, BLeavesToTheKeyboardOrTheComputer) {
  ConnectPads(2);
  // Pad 1 is put into slot 2 directly, and pad 2 joins slot 3 by pressing A. Pressing B then sends
  // slot 2 back to its keyboard and slot 3 to the computer.
  dxfrmmenu.SetSlot(2, {2, 1});
  Press(101, PadButton::A);
  ASSERT_EQ(game.padnumber[3], 2);
  Press(100, PadButton::B);
  EXPECT_EQ(DriverOfSlot(2), "p2h.bmp 2/0");
  Press(101, PadButton::B);
  EXPECT_EQ(DriverOfSlot(3), "comp.bmp 1/0");
  // B of a pad that plays nowhere does nothing.
  Press(101, PadButton::B);
  EXPECT_EQ(DriverOfSlot(3), "comp.bmp 1/0");
}

TEST_F(SlotsTest, StartStartsTheBattle) {
  ConnectPads(1);
  // Start on a pad hides the menu and shows the battle window.
  Press(100, PadButton::Start);
  EXPECT_FALSE(dxfrmmenu.Visible());
  EXPECT_TRUE(veltrach::dxfrmmain.Visible());
}

TEST_F(SlotsTest, AnUnpluggedPadKeepsItsSlotAndGetsItBackOnItsReturn) {
  ConnectPads(1);
  Press(100, PadButton::A);
  ASSERT_EQ(game.padnumber[3], 1);
  // Unplugging pad 1 leaves slot 3 holding pad 1, picture included.
  headless::PadRemoved(100);
  tk::DoEvents();
  EXPECT_EQ(PictureOf(3), "pad1.bmp");
  EXPECT_EQ(veltrach::SlotOfPad(veltrach::game, 1), 3);
  // Gone, it is offered nowhere else.
  EXPECT_EQ(Cycle(5, 2), (std::vector<std::string>{"none.bmp 0/0", "comp.bmp 1/0"}));
  // The new device takes pad number 1, the number left free, and with it slot 3.
  headless::PadAdded(555);
  tk::DoEvents();
  EXPECT_EQ(tk::Pad(1).device, 555);
  EXPECT_EQ(veltrach::SlotOfPad(veltrach::game, 1), 3);
}

}  // namespace
