// The menu: what its load sets up, the slot toggles, and the way to the other windows and out.
#include <gtest/gtest.h>

#include <string>

#include "battle/dxfrmmain.h"
#include "battle/dxfrmwin.h"
#include "frontend/dxfrmabout.h"
#include "frontend/dxfrmmenu.h"
#include "frontend/dxfrmoptions.h"
#include "support/case_name.h"
#include "support/harness.h"
#include "toolkit/keys.h"

namespace {

using testing_support::PrintTo;  // cases print as their names

using veltrach::dxfrmabout;
using veltrach::dxfrmmenu;
using veltrach::dxfrmoptions;
using veltrach::game;
using veltrach::options;

// Adds two helpers to the shared game fixture: a click on one slot's picture with its events run
// at once, and the file name of the picture a slot now shows.
class MenuTest : public testing_support::GameTest {
 protected:
  void ClickSlot(int slot) {
    headless::Click(dxfrmmenu, "picp" + std::to_string(slot));
    // The tests read playertype and the picture right after a click, so the events it raises are
    // run here first.
    tk::DoEvents();
  }
  std::string PictureOf(int slot) {
    const std::string& path = dxfrmmenu.picp(slot).picture_path();
    // Keeps only what follows the last '/', so a path ending "pics/comp.bmp" gives "comp.bmp";
    // with no '/' at all, rfind gives npos, npos + 1 wraps to 0, and the whole path comes back.
    return path.substr(path.rfind('/') + 1);
  }
};

TEST_F(MenuTest, LoadReadsSettingsAndSetsTheDefaultSlots) {
  // The three numbers of the settings file, checked below as moderatespeed 1, reloadtime 200 and
  // armoursetting 60; maxshells and the slot drivers come from the load itself, not from the file.
  WriteSettingsFile(1, 200, 60);
  ASSERT_TRUE(StartProgram());
  EXPECT_TRUE(dxfrmmenu.Visible());
  EXPECT_EQ(dxfrmmenu.Caption(), "Veltrach V4.5 - Direct X");
  EXPECT_EQ(dxfrmmenu.Width(), 567);
  EXPECT_EQ(dxfrmmenu.Height(), 416);
  // Centred across the screen by integer division: on a screen 1024 wide, (1024 - 567) / 2 = 228.
  EXPECT_EQ(dxfrmmenu.Left(), (tk::platform::ScreenWidth() - 567) / 2);
  EXPECT_EQ(options.moderatespeed, 1);
  EXPECT_EQ(game.reloadtime, 200);
  EXPECT_EQ(game.armoursetting, 60);
  EXPECT_EQ(game.maxshells, 1500);
  // Element 0 is not a slot, which is why pictures[0] is empty; 2 shows a person's picture (p1h,
  // p2h), 1 shows comp.bmp, and the toggle cases show 0 as none.bmp.
  EXPECT_EQ(game.playertype, (veltrach::PerSlot<int16_t>{0, 2, 2, 1, 1, 1, 1, 1, 1}));
  const char* pictures[9] = {"",         "p1h.bmp",  "p2h.bmp",  "comp.bmp", "comp.bmp",
                             "comp.bmp", "comp.bmp", "comp.bmp", "comp.bmp"};
  for (int slot = 1; slot <= 8; ++slot) {
    EXPECT_EQ(PictureOf(slot), pictures[slot]) << "slot " << slot;
    ASSERT_NE(dxfrmmenu.picp(slot).picture(), nullptr);
    // Each loaded picture is 57 wide, the same as every picp box in the design list further down.
    EXPECT_EQ(dxfrmmenu.picp(slot).picture()->width(), 57);
  }
}

// first and second are the slot's driver after one click and after two, with the picture each
// should show.
struct ToggleCase {
  const char* name;
  int slot;
  int16_t first, second;
  const char* first_picture;
  const char* second_picture;
};

class SlotToggleTest : public MenuTest, public ::testing::WithParamInterface<ToggleCase> {};

// The second value of every case is the slot's default, so two clicks bring a slot back to where
// it began.
TEST_P(SlotToggleTest, ClicksAlternateTheDriver) {
  const ToggleCase& c = GetParam();
  ASSERT_TRUE(StartProgram());
  ClickSlot(c.slot);
  EXPECT_EQ(game.playertype[c.slot], c.first);
  EXPECT_EQ(PictureOf(c.slot), c.first_picture);
  ClickSlot(c.slot);
  EXPECT_EQ(game.playertype[c.slot], c.second);
  EXPECT_EQ(PictureOf(c.slot), c.second_picture);
  for (int other = 1; other <= 8; ++other) {
    if (other != c.slot) {
      // The defaults from the load: 2 for slots 1 and 2, 1 for slots 3 to 8; a click on one slot
      // leaves every other as it was.
      EXPECT_EQ(game.playertype[other], other <= 2 ? 2 : 1);
    }
  }
}

// Slots 1 and 2 alternate person and computer, slots 3 to 8 computer and none; CaseName names each
// case by its name field.
INSTANTIATE_TEST_SUITE_P(
    Slots, SlotToggleTest,
    ::testing::Values(ToggleCase{"Slot1PersonAndComputer", 1, 1, 2, "comp.bmp", "p1h.bmp"},
                      ToggleCase{"Slot2PersonAndComputer", 2, 1, 2, "comp.bmp", "p2h.bmp"},
                      ToggleCase{"Slot3", 3, 0, 1, "none.bmp", "comp.bmp"},
                      ToggleCase{"Slot4", 4, 0, 1, "none.bmp", "comp.bmp"},
                      ToggleCase{"Slot5", 5, 0, 1, "none.bmp", "comp.bmp"},
                      ToggleCase{"Slot6", 6, 0, 1, "none.bmp", "comp.bmp"},
                      ToggleCase{"Slot7", 7, 0, 1, "none.bmp", "comp.bmp"},
                      ToggleCase{"Slot8", 8, 0, 1, "none.bmp", "comp.bmp"}),
    testing_support::CaseName());

// Two orders must agree: the picture boxes' left edges and kStartX, read in the same slot order
// along each row.
TEST_F(MenuTest, SlotPicturesSitWhereTheTanksStart) {
  // Top row left to right 1, 5, 6, 2; bottom row 3, 7, 8, 4, as on the battlefield.
  const int row[2][4] = {{1, 5, 6, 2}, {3, 7, 8, 4}};
  for (int r = 0; r < 2; ++r) {
    for (int i = 1; i < 4; ++i) {
      EXPECT_LT(dxfrmmenu.picp(row[r][i - 1]).ClientLeft(), dxfrmmenu.picp(row[r][i]).ClientLeft());
      EXPECT_LT(veltrach::kStartX[row[r][i - 1]], veltrach::kStartX[row[r][i]]);
    }
    // The top row's first slot, 1, must sit above the bottom row's first, 3.
    EXPECT_LT(dxfrmmenu.picp(row[0][0]).ClientTop(), dxfrmmenu.picp(row[1][0]).ClientTop());
  }
}

// Every control of the menu's design stays where it was put; buttons added since (Replay) sit in
// its empty space, inside the window and clear of all of them.
TEST_F(MenuTest, TheDesignsControlsStayAndAddedOnesKeepClearOfThem) {
  // Client position and size, in the numbers the form was designed with.
  struct Place {
    const char* name;
    int left, top, width, height;
  };
  const Place design[] = {
      {"Label1", 8, 8, 553, 129},        {"Label7", 432, 80, 83, 49},
      {"Label13", 192, 144, 185, 49},    {"Label2", 160, 192, 249, 105},
      {"Label5", 48, 136, 57, 17},       {"Label9", 128, 136, 57, 17},
      {"Label11", 384, 136, 57, 17},     {"Label6", 464, 136, 57, 17},
      {"Label3", 48, 344, 57, 17},       {"Label10", 128, 344, 57, 17},
      {"Label12", 384, 344, 57, 17},     {"Label4", 464, 344, 57, 17},
      {"picp1", 48, 152, 57, 57},        {"picp5", 128, 152, 57, 57},
      {"picp6", 384, 152, 57, 57},       {"picp2", 464, 152, 57, 57},
      {"picp3", 48, 288, 57, 57},        {"picp7", 128, 288, 57, 57},
      {"picp8", 384, 288, 57, 57},       {"picp4", 464, 288, 57, 57},
      {"cmdoptions", 232, 320, 105, 33}, {"cmdabout", 8, 376, 97, 33},
      {"cmdstart", 136, 376, 297, 33},   {"cmdexit", 464, 376, 97, 33},
  };
  for (const Place& p : design) {
    const tk::Control* c = dxfrmmenu.Find(p.name);
    ASSERT_NE(c, nullptr) << p.name;
    EXPECT_EQ(c->ClientLeft(), p.left) << p.name;
    EXPECT_EQ(c->ClientTop(), p.top) << p.name;
    EXPECT_EQ(c->width(), p.width) << p.name;
    EXPECT_EQ(c->height(), p.height) << p.name;
  }
  for (const char* added : {"cmdreplay", "cmdonline"}) {
    const tk::Control* c = dxfrmmenu.Find(added);
    ASSERT_NE(c, nullptr) << added;
    EXPECT_GE(c->ClientLeft(), 0);
    EXPECT_GE(c->ClientTop(), 0);
    EXPECT_LE(c->ClientLeft() + c->width(), dxfrmmenu.Width());
    EXPECT_LE(c->ClientTop() + c->height(), dxfrmmenu.Height());
    for (const Place& p : design) {
      // Two boxes are apart when one lies wholly left of, right of, above or below the other;
      // touching edges count as apart, so a box at left 0 and 48 wide, ending at 48, clears picp1
      // at left 48.
      const bool apart =
          c->ClientLeft() + c->width() <= p.left || p.left + p.width <= c->ClientLeft() ||
          c->ClientTop() + c->height() <= p.top || p.top + p.height <= c->ClientTop();
      EXPECT_TRUE(apart) << added << " lies over " << p.name;
    }
  }
  // 24 design controls plus the two added ones gives 26; any other control makes the count differ.
  EXPECT_EQ(dxfrmmenu.controls().size(), std::size(design) + 2) << "a control nobody placed";
}

// With comp.bmp gone the program never starts: exit status 1 and exactly one message, naming the
// file.
TEST_F(MenuTest, MissingPictureAtStartEndsWithItsName) {
  folder.CopyPicsWithout("comp.bmp");
  EXPECT_FALSE(StartProgram());
  EXPECT_EQ(headless::ExitCode(), 1);
  ASSERT_EQ(headless::Messages().size(), 1U);
  EXPECT_NE(headless::Messages()[0].text.find("pics/comp.bmp"), std::string::npos);
}

// The file is there but is not a BMP, so the one message must name the full path and why it cannot
// be read.
TEST_F(MenuTest, DamagedPictureIsNotCalledMissing) {
  folder.CopyPicsWithout("p1h.bmp");
  folder.WriteFile("pics/p1h.bmp", "\x89PNG\r\n\x1a\n not really");
  EXPECT_FALSE(StartProgram());
  ASSERT_EQ(headless::Messages().size(), 1U);
  const std::string& text = headless::Messages()[0].text;
  EXPECT_NE(text.find("A picture of the menu cannot be used: cannot read bitmap " + folder.path() +
                      "pics/p1h.bmp: it is a PNG picture, not a BMP file"),
            std::string::npos)
      << text;
  // The word "missing" appears nowhere in the message, keeping a damaged picture apart from an
  // absent one.
  EXPECT_EQ(text.find("missing"), std::string::npos) << text;
}

// Slot 5 starts as a computer; its click needs none.bmp, and without it neither the driver nor the
// picture changes, the program keeps running, and one message names the file.
TEST_F(MenuTest, MissingPictureOnAClickLeavesTheSlotAsItWas) {
  folder.CopyPicsWithout("none.bmp");
  ASSERT_TRUE(StartProgram());
  ClickSlot(5);
  EXPECT_FALSE(headless::Ended());
  EXPECT_EQ(game.playertype[5], 1);
  EXPECT_EQ(PictureOf(5), "comp.bmp");
  ASSERT_EQ(headless::Messages().size(), 1U);
  EXPECT_NE(headless::Messages()[0].text.find("pics/none.bmp"), std::string::npos);
}

TEST_F(MenuTest, AboutOpensCentredEachTimeAndOkReturns) {
  ASSERT_TRUE(StartProgram());
  for (int visit = 1; visit <= 2; ++visit) {
    headless::Click(dxfrmmenu, "cmdabout");
    tk::DoEvents();
    EXPECT_FALSE(dxfrmmenu.Visible());
    ASSERT_TRUE(dxfrmabout.Visible());
    EXPECT_EQ(dxfrmabout.Caption(), "About Veltrach");
    EXPECT_EQ(dxfrmabout.Left(), (tk::platform::ScreenWidth() - 332) / 2);
    // creations counts how often the window was made; equal to the visit number, the about box is
    // built anew each visit, unlike the options window.
    EXPECT_EQ(headless::Window(dxfrmabout).creations, visit) << "loaded afresh each time";
    EXPECT_EQ(dxfrmabout.Label2.Caption(), VELTRACH_CONTACT);
    // OK hides nothing: it unloads the about box and shows the menu again, checked on both visits.
    headless::Click(dxfrmabout, "cmdok");
    tk::DoEvents();
    EXPECT_TRUE(dxfrmmenu.Visible());
    EXPECT_FALSE(dxfrmabout.Loaded());
  }
}

// The keyboard finishes what it starts: Enter is Start Game in the menu, and Enter, Space and
// Escape are OK in the about box; a key the keyboard only repeats, held from before, does
// nothing.
struct WindowKeyCase {
  const char* name;
  bool about;  // the key goes to the about box, else to the menu
  int16_t key;
  bool repeat;
  // Whether the key should take effect: open the battle window from the menu, or close the about
  // box.
  bool acts;
};

class WindowKeyTest : public MenuTest, public ::testing::WithParamInterface<WindowKeyCase> {};

TEST_P(WindowKeyTest, OnlyAFreshPressOfItsKeysActs) {
  const WindowKeyCase& c = GetParam();
  ASSERT_TRUE(StartProgram());
  if (c.about) {
    headless::Click(dxfrmmenu, "cmdabout");
    tk::DoEvents();
    ASSERT_TRUE(dxfrmabout.Visible());
  }
  // A repeat is sent in place of a fresh press, with no down before it; the same key's up follows
  // either way.
  if (c.repeat) {
    headless::KeyRepeat(c.key);
  } else {
    headless::KeyDown(c.key);
  }
  headless::KeyUp(c.key);
  tk::DoEvents();  // the keys, and no timer: a battle started would run at its first tick
  if (c.about) {
    // In the about box, acting means the menu is back and the about box unloaded; in the menu, the
    // battle window shown and the menu hidden.
    EXPECT_EQ(dxfrmmenu.Visible(), c.acts);
    EXPECT_EQ(dxfrmabout.Loaded(), !c.acts);
  } else {
    EXPECT_EQ(veltrach::dxfrmmain.Visible(), c.acts);
    EXPECT_EQ(dxfrmmenu.Visible(), !c.acts);
  }
  // No case, acting or not, may raise a message.
  EXPECT_TRUE(headless::Messages().empty());
}

// In the menu only a fresh Enter acts; in the about box a fresh Enter, Space or Escape does; a
// repeat never does.
INSTANTIATE_TEST_SUITE_P(
    Keys, WindowKeyTest,
    ::testing::Values(
        WindowKeyCase{"MenuEnterStarts", false, tk::vbKeyReturn, false, true},
        WindowKeyCase{"MenuEnterRepeatedDoesNothing", false, tk::vbKeyReturn, true, false},
        WindowKeyCase{"MenuSpaceDoesNothing", false, tk::vbKeySpace, false, false},
        WindowKeyCase{"MenuEscapeDoesNothing", false, tk::vbKeyEscape, false, false},
        WindowKeyCase{"AboutEnterIsOk", true, tk::vbKeyReturn, false, true},
        WindowKeyCase{"AboutSpaceIsOk", true, tk::vbKeySpace, false, true},
        WindowKeyCase{"AboutEscapeIsOk", true, tk::vbKeyEscape, false, true},
        WindowKeyCase{"AboutEnterRepeatedDoesNothing", true, tk::vbKeyReturn, true, false},
        WindowKeyCase{"AboutLetterDoesNothing", true, tk::vbKeyW, false, false}),
    testing_support::CaseName());

TEST_F(MenuTest, OptionsLoadsOnceAndIsOnlyHiddenAfterwards) {
  ASSERT_TRUE(StartProgram());
  for (int visit = 0; visit < 2; ++visit) {
    headless::Click(dxfrmmenu, "cmdoptions");
    tk::DoEvents();
    EXPECT_TRUE(dxfrmoptions.Visible());
    EXPECT_FALSE(dxfrmmenu.Visible());
    headless::Click(dxfrmoptions, "cmdback");
    tk::DoEvents();
    EXPECT_TRUE(dxfrmmenu.Visible());
  }
  // Two visits, one creation: Back only hides the options window, which stays loaded.
  EXPECT_EQ(headless::Window(dxfrmoptions).creations, 1);
  EXPECT_TRUE(dxfrmoptions.Loaded());
}

TEST_F(MenuTest, ExitEndsTheProgramWithStatusZeroAndSavesNothing) {
  ASSERT_TRUE(StartProgram());
  headless::Click(dxfrmmenu, "cmdoptions");
  tk::DoEvents();
  // Command2 changes a setting (armoursetting to 40, as the close test shows), so the file can
  // show whether it was saved.
  headless::Click(dxfrmoptions, "Command2");
  headless::Click(dxfrmoptions, "cmdback");
  headless::Click(dxfrmmenu, "cmdexit");
  // The program ends within the run; RunFor's false goes with the exit status read next.
  EXPECT_FALSE(headless::RunFor(10));
  EXPECT_EQ(headless::ExitCode(), 0);
  // The file still holds 20 for armoursetting, not the 40 Command2 set: Exit writes nothing back.
  EXPECT_EQ(folder.ReadFile("dxinfo.dat"), "0\r\n300\r\n20\r\n");
}

// A window manager that shows a close box regardless, or another program destroying a window:
// each window leaves the way its own button would.
struct CloseCase {
  const char* name;
  const char* open;  // the menu button that opens the window, or "" for the menu itself
};

class CloseFromOutsideTest : public MenuTest, public ::testing::WithParamInterface<CloseCase> {};

// Closing the menu from outside ends the program as Exit does; closing options or about returns to
// the menu, with RunFor true as the program goes on.
TEST_P(CloseFromOutsideTest, ActsAsTheWindowsOwnWayOut) {
  ASSERT_TRUE(StartProgram());
  const std::string open = GetParam().open;
  if (open.empty()) {
    headless::CloseFromOutside(dxfrmmenu);
    EXPECT_FALSE(headless::RunFor(10));
    EXPECT_EQ(headless::ExitCode(), 0) << "as Exit";
    return;
  }
  headless::Click(dxfrmmenu, open);
  tk::DoEvents();
  // The window under test follows from the button that opened it.
  tk::Form& window = open == "cmdoptions" ? static_cast<tk::Form&>(dxfrmoptions)
                                          : static_cast<tk::Form&>(dxfrmabout);
  ASSERT_TRUE(window.Visible());
  // Options gets a change first, so the test can tell that closing keeps it in force but does not
  // save it.
  if (open == "cmdoptions") headless::Click(dxfrmoptions, "Command2");
  headless::CloseFromOutside(window);
  EXPECT_TRUE(headless::RunFor(10));
  EXPECT_TRUE(dxfrmmenu.Visible());
  EXPECT_FALSE(window.Visible());
  if (open == "cmdoptions") {
    EXPECT_EQ(game.armoursetting, 40) << "the change stays in force, as after Back";
    EXPECT_EQ(folder.ReadFile("dxinfo.dat"), "0\r\n300\r\n20\r\n") << "and is not saved";
  } else {
    EXPECT_FALSE(dxfrmabout.Loaded()) << "as OK";
  }
  EXPECT_TRUE(headless::Messages().empty());
}

INSTANTIATE_TEST_SUITE_P(Windows, CloseFromOutsideTest,
                         ::testing::Values(CloseCase{"Menu", ""},
                                           CloseCase{"Options", "cmdoptions"},
                                           CloseCase{"About", "cmdabout"}),
                         testing_support::CaseName());

// With options open the menu is hidden; a close sent to it then is ignored, the program keeps
// running and options stays on screen.
TEST_F(MenuTest, CloseOfAHiddenWindowIsIgnored) {
  ASSERT_TRUE(StartProgram());
  headless::Click(dxfrmmenu, "cmdoptions");
  tk::DoEvents();
  headless::CloseFromOutside(dxfrmmenu);
  EXPECT_TRUE(headless::RunFor(10));
  EXPECT_TRUE(dxfrmoptions.Visible());
}

// The three menu windows and the two battle windows, each named in a failure by its name().
TEST_F(MenuTest, NoWindowAsksForControlBoxes) {
  const tk::Form* windows[] = {&dxfrmmenu, &dxfrmoptions, &dxfrmabout, &veltrach::dxfrmmain,
                               &veltrach::dxfrmwin};
  for (const tk::Form* form : windows) {
    EXPECT_FALSE(form->control_box) << form->name();
  }
}

}  // namespace
