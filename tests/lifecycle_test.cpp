// A battle from Start Game back to the menu: the reset, the load, the start delay, the three
// ways out, the result box, and what carries over to the next battle.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "battle/dxfrmmain.h"
#include "battle/dxfrmwin.h"
#include "battle/frame.h"
#include "battle/game.h"
#include "battle/lifecycle.h"
#include "build_paths.h"
#include "display/geometry.h"
#include "display/moddx7.h"
#include "frontend/dxfrmmenu.h"
#include "support/battle.h"
#include "support/bmp_file.h"
#include "support/case_name.h"
#include "toolkit/headless/headless.h"
#include "toolkit/keys.h"

namespace veltrach {
namespace {

using testing_support::PrintTo;  // cases print as their names

using testing_support::BattleTest;

// Key code that headless::KeyDown takes for Escape; the battle tests press it to leave a battle,
// in the start delay or in the frame that decides it.
constexpr int16_t kEscape = 27;
// Key code of the letter D, held in the last test so that slot 2's turn request is still set when
// the next battle starts.
constexpr int16_t kKeyD = 68;

// Fixture for the battle lifecycle: BattleTest supplies the program, the pictures folder and the
// battle runner, and this class adds a way to start a battle with no frame run and a scripted duel
// between slots 1 and 2.
class Lifecycle : public BattleTest {
 protected:
  // Starts a battle without running a frame of it.
  static void ClickStartGame() {
    // The menu's Start click runs through headless::Call, and the test stops at once if that call
    // reports failure; no timer has ticked yet, so the caller sees the state right after the
    // reset.
    ASSERT_TRUE(headless::Call([] { dxfrmmenu.cmdstart_Click(); }));
  }
  // Tanks 1 and 2 face each other on one line and fire at will from the first frame of play;
  // their shells fly the 400 pixels between them and meet them in the same frame.
  static void Duel(uint64_t, bool slot1_fires = true, bool slot2_fires = true) {
    // Does nothing in the start delay, when gamestarted is still 0, so the duel begins on the
    // first frame of play.
    if (game.gamestarted != 1) return;
    // Re-aims each living tank on every frame, slot 1 at heading 10 and slot 2 at 28 so they face
    // each other. A heading of 0 marks a destroyed tank in these tests and stays 0, so the helper
    // never revives one.
    game.heading[1] = game.heading[1] > 0 ? 10 : 0;
    game.heading[2] = game.heading[2] > 0 ? 28 : 0;
    // Fire is set afresh on every frame, so a slot told not to fire never fires, whatever else the
    // frame did to its key.
    game.keyfire[1] = slot1_fires ? 1 : 0;
    game.keyfire[2] = slot2_fires ? 1 : 0;
  }
};

TEST_F(Lifecycle, StartGameResetsTheSlotsAndLoadsTheBattle) {
  // The expected headings below show slots 1 and 2 and the listed slots 3 and 8 taking part, and
  // every other slot left at heading 0.
  PeopleAnd({3, 8});
  // Every per-slot value is dirtied first, so each expectation below can only pass if Start Game
  // clears or sets it.
  for (int s = 1; s <= kSlots; ++s) {
    game.armour[s] = 3;
    game.keyfire[s] = game.keyforward[s] = game.keyreverse[s] = 1;
    game.speed[s] = 40;
    game.knockback[s] = -7;
    game.loaded[s] = 0;
  }
  game.keyleft[4] = 1;
  game.keyright[6] = 1;
  game.shellheading[1500] = 3;
  // As if a battle were still in play; Start Game must put it back to 0 for the start delay.
  game.gamestarted = 1;
  ClickStartGame();

  // 1010 before the first frame-rate tick of the first battle; the next test shows it dropping to
  // 10.
  EXPECT_EQ(idlecount, 1010);
  // Index 0 is unused, slots run 1 to kSlots; 1 and 19 are start headings, and 0 is a slot that
  // takes no part.
  const PerSlot<int16_t> headings{0, 1, 1, 19, 0, 0, 0, 0, 19};
  EXPECT_EQ(game.heading, headings);
  for (int s = 1; s <= kSlots; ++s) {
    SCOPED_TRACE("slot " + std::to_string(s));
    // Every slot gets armour 20, a loaded gun and its start position, taking part or not.
    EXPECT_EQ(game.armour[s], 20);
    EXPECT_EQ(game.keyfire[s] + game.keyforward[s] + game.keyreverse[s], 0);
    EXPECT_EQ(game.speed[s], 0);
    EXPECT_EQ(game.knockback[s], 0);
    EXPECT_EQ(game.loaded[s], 1);
    EXPECT_EQ(game.tankx[s], kStartX[s]);
    EXPECT_EQ(game.tanky[s], kStartY[s]);
    // Each slot's reload timer is armed at 300 ms for the new battle.
    EXPECT_EQ(dxfrmmain.timerreload[static_cast<size_t>(s)].Interval(), 300);
    EXPECT_TRUE(dxfrmmain.timerreload[static_cast<size_t>(s)].Enabled());
  }
  EXPECT_EQ(game.keyleft[4], 1) << "turn requests are left as they are";
  EXPECT_EQ(game.keyright[6], 1);
  // Shell slots are cleared by index, here the dirtied 1500.
  EXPECT_EQ(game.shellheading[1500], 0);
  EXPECT_EQ(game.gamestarted, 0);
  EXPECT_EQ(dxfrmmain.quitflag, 0);
  EXPECT_EQ(dxfrmmain.framecount, 0);

  EXPECT_FALSE(dxfrmmenu.Visible());
  EXPECT_TRUE(dxfrmmenu.Loaded());
  EXPECT_TRUE(dxfrmmain.Visible());
  // The 800 x 600 battle window is centred: on a 1024-wide screen its left is (1024 - 800) / 2 =
  // 112.
  EXPECT_EQ(dxfrmmain.Left(), (tk::platform::ScreenWidth() - 800) / 2);
  EXPECT_EQ(dxfrmmain.Top(), (tk::platform::ScreenHeight() - 600) / 2);
  EXPECT_TRUE(headless::FullScreen());
  EXPECT_EQ(headless::FullScreenWindow(), dxfrmmain.hWnd());
  // -1 while the battle window is up; the tests that leave a battle expect it back at 0.
  EXPECT_EQ(ddready, -1);
}

TEST_F(Lifecycle, TheBattleWindowIsBorderlessFullScreenWithKeyPreview) {
  // Form properties alone, checked with no battle run.
  EXPECT_FALSE(dxfrmmain.show_caption);
  EXPECT_EQ(dxfrmmain.border_style, tk::BorderStyle::None);
  EXPECT_TRUE(dxfrmmain.full_screen);
  EXPECT_TRUE(dxfrmmain.key_preview);
  EXPECT_EQ(dxfrmmain.Caption(), "Veltrach");
  EXPECT_EQ(dxfrmmain.back_colour, 0xE0E0E0U);
  EXPECT_EQ(dxfrmmain.Width(), 800);
  EXPECT_EQ(dxfrmmain.Height(), 600);
  EXPECT_FALSE(dxfrmwin.show_caption);
  EXPECT_FALSE(dxfrmwin.show_in_taskbar);
  EXPECT_EQ(dxfrmwin.border_style, tk::BorderStyle::FixedDialog);
  EXPECT_EQ(dxfrmwin.Width(), 300);
  EXPECT_EQ(dxfrmwin.Height(), 91);
  EXPECT_EQ(dxfrmwin.lblwin.alignment, tk::Align::Center);
}

TEST_F(Lifecycle, IdleCountIsTenTenUntilTheFirstFrameRateTickThenTen) {
  PeopleAnd();
  std::vector<int32_t> counts;
  // One count per frame hook; quitting in frame 60 lets no later frame run, so 60 counts come
  // back.
  RunBattle([&](uint64_t frame) {
    counts.push_back(idlecount);
    if (frame == 60) dxfrmmain.quitflag = 1;
  });
  ASSERT_EQ(counts.size(), 60U);
  EXPECT_EQ(counts.front(), 1010);
  EXPECT_EQ(counts.back(), 10);
  // The 500 ms tick falls in the idle stage of the 30th frame of 16.7 ms.
  const auto first_ten = std::find(counts.begin(), counts.end(), 10) - counts.begin();
  // 30 frames x 16.667 ms = 500 ms, so the hook of frame 31, at index 30, is the first to see 10.
  EXPECT_EQ(first_ten, 30);
  // The next battle keeps 10.
  ClickStartGame();
  // The following Start Game no longer restores 1010.
  EXPECT_EQ(idlecount, 10);
}

TEST_F(Lifecycle, TheStartDelayShowsOnlyTheField) {
  PeopleAnd({5});
  // The field picture alone; any tank or shell drawn on it makes ScreenIs false.
  const tk::Surface back = Bitmap("back.bmp");
  uint64_t first_with_tanks = 0;
  RunBattle([&](uint64_t frame) {
    if (game.gamestarted == 0) {
      EXPECT_TRUE(ScreenIs(back)) << "frame " << frame;
    } else if (first_with_tanks == 0) {
      first_with_tanks = frame;
      // Started during the previous frame's idle stage: this is the first frame with tanks.
      EXPECT_FALSE(ScreenIs(back));
    }
    // One frame after the first frame with tanks is enough; quitting then keeps the test short.
    if (frame == first_with_tanks + 1 && first_with_tanks != 0) dxfrmmain.quitflag = 1;
  });
  // 3000 ms at 16.667 ms a frame: the tick is seen in the idle stage of frame 180.
  EXPECT_EQ(first_with_tanks, 181U);
}

TEST_F(Lifecycle, PlayShowsEveryTankFromItsCellAtItsStartPosition) {
  // Slots 4 and 6 take no part, so they have heading 0 and are skipped below; index 0 is unused.
  game.playertype = {0, 2, 1, 1, 0, 1, 0, 1, 1};
  const tk::Surface back = Bitmap("back.bmp");
  const tk::Surface sheet = Bitmap("tanks.bmp");
  std::vector<uint64_t> screens;
  // Two battles in a row, each checked alike, with their first play frames compared at the end.
  for (int battle = 0; battle < 2; ++battle) {
    RunBattle([&](uint64_t frame) {
      if (frame != 181) return;  // the first frame of play, before any request
      const auto& screen = headless::LastFrame();
      int wrong = 0;
      for (int s = 1; s <= kSlots; ++s) {
        const int16_t h = game.heading[s];
        // A slot with heading 0 has no tank to draw.
        if (h == 0) continue;
        // Nothing has moved yet: steering acts from the next frame on.
        const int left = static_cast<int>(kStartX[s]) - kCellCentre;
        const int top = static_cast<int>(kStartY[s]) - kCellCentre;
        for (int cy = 0; cy < kCellHeight; ++cy) {
          for (int cx = 0; cx < kCellWidth; ++cx) {
            // Sheet column by heading, row by slot, kCellPitch apart: slot 3 at heading 19 reads
            // from x = 18 x kCellPitch, y = 2 x kCellPitch.
            const uint16_t art = sheet.At((h - 1) * kCellPitch + cx, (s - 1) * kCellPitch + cy);
            const int x = left + cx;
            const int y = top + cy;
            // A 0 pixel in the sheet lets the field show through, so the field's own pixel is
            // expected there.
            const uint16_t expected = art != 0 ? art : back.At(x, y);
            // The screen is kept row by row, kScreenWidth pixels to a row.
            wrong += screen[static_cast<size_t>(y) * kScreenWidth + x] != expected;
          }
        }
      }
      EXPECT_EQ(wrong, 0);
      // Digest of the whole first play frame, for comparing the two battles.
      screens.push_back(testing_support::FrameDigest());
      // Slot 1 is left alone, so the next frame decides the battle.
      for (int s = 2; s <= kSlots; ++s) game.heading[s] = 0;
    });
    // Only slot 1 kept a heading, so it is the one named.
    ASSERT_EQ(dxfrmwin.lblwin.Caption(), "Player 1 Wins");
    // Continue returns to the menu, from which the next loop's battle starts.
    headless::Click(dxfrmwin, "Command1");
    tk::DoEvents();
    ASSERT_TRUE(dxfrmmenu.Visible());
  }
  ASSERT_EQ(screens.size(), 2U);
  EXPECT_EQ(screens[0], screens[1]) << "a second battle looks exactly like the first";
}

TEST_F(Lifecycle, EscapeInTheStartDelayGoesStraightBackToTheMenu) {
  PeopleAnd({3});
  RunBattle([](uint64_t frame) {
    if (frame == 10) headless::KeyDown(kEscape);  // handled in this frame's idle stage
  });
  // Escape is acted on in frame 10 itself, so no eleventh frame runs.
  EXPECT_EQ(frames_run, 10U);
  EXPECT_TRUE(dxfrmmenu.Visible());
  EXPECT_FALSE(dxfrmmain.Loaded());
  EXPECT_FALSE(dxfrmwin.Loaded());
  EXPECT_FALSE(headless::FullScreen());
  // The battle window's drawing state is back to 0, as after any battle ends.
  EXPECT_EQ(ddready, 0);
  EXPECT_TRUE(headless::Messages().empty());
  EXPECT_EQ(game.gamestarted, 0);
  // The start delay's reset stays in place: slot 3 keeps its start heading 19 and slot 1 its
  // armour.
  EXPECT_EQ(game.heading[3], 19) << "Escape resets nothing";
  EXPECT_EQ(game.armour[1], 20);
}

TEST_F(Lifecycle, BattleWindowClosedFromOutsideEndsLikeEscape) {
  PeopleAnd({3});
  RunBattle([](uint64_t frame) {
    // Frame 200 is past the start delay, which ends at frame 181, so this closes a battle in play.
    if (frame == 200) headless::CloseFromOutside(dxfrmmain);
  });
  EXPECT_EQ(frames_run, 200U);
  EXPECT_TRUE(dxfrmmenu.Visible());
  EXPECT_FALSE(dxfrmmain.Loaded());
  EXPECT_FALSE(headless::FullScreen());
  // Closing the window ends the battle only; the program itself keeps running.
  EXPECT_FALSE(headless::Ended());
  EXPECT_TRUE(headless::Messages().empty());
}

TEST_F(Lifecycle, EscapeInTheDecidingFrameTakesTheEscapeExit) {
  // The settings file is written and the program restarted so this battle runs with those
  // settings.
  WriteSettingsFile(0, 300, 1);
  RestartProgram();
  PeopleAnd();
  RunBattle([](uint64_t frame) {
    // Only slot 1 fires, so slot 2 is the one destroyed.
    Duel(frame, true, false);
    // Slot 2 was destroyed by this frame's shells; Escape comes in its idle stage.
    if (game.heading[2] == 0) headless::KeyDown(kEscape);
  });
  EXPECT_EQ(game.heading[2], 0);
  EXPECT_GT(game.heading[1], 0);
  EXPECT_TRUE(dxfrmmenu.Visible());
  // Escape in the deciding frame wins over the result, so no result box is loaded.
  EXPECT_FALSE(dxfrmwin.Loaded()) << "no result box";
  EXPECT_FALSE(dxfrmmain.Loaded());
}

TEST_F(Lifecycle, TheLastTwoDyingInOneFrameIsADraw) {
  WriteSettingsFile(0, 100, 3);
  RestartProgram();
  PeopleAnd();
  uint64_t last_presented = 0;
  uint64_t frame_of_deaths = 0;
  RunBattle([&](uint64_t frame) {
    last_presented = frame;
    Duel(frame);
    // The first frame in which either tank is gone; both must go in it.
    if (frame_of_deaths == 0 && (game.heading[1] == 0 || game.heading[2] == 0)) {
      frame_of_deaths = frame;
      EXPECT_EQ(game.heading[1], game.heading[2]) << "both go in the same frame";
    }
  });
  EXPECT_EQ(last_presented, frame_of_deaths) << "the deciding frame is never presented";
  // That last picture still shows both tanks, drawn before the shells that destroyed them.
  const tk::Surface sheet = Bitmap("tanks.bmp");
  // A shell is 4 x 4, 16 pixels, so the two shells on a tank may hide at most 32 of its art
  // pixels.
  for (int s = 1; s <= 2; ++s) {
    const int left = static_cast<int>(game.tankx[s]) - kCellCentre;
    const int top = static_cast<int>(game.tanky[s]) - kCellCentre;
    int art = 0;
    int shown = 0;
    for (int cy = 0; cy < kCellHeight; ++cy) {
      for (int cx = 0; cx < kCellWidth; ++cx) {
        // The headings Duel kept giving the two tanks until the frame that destroyed them.
        const int16_t h = s == 1 ? 10 : 28;
        const uint16_t v = sheet.At((h - 1) * kCellPitch + cx, (s - 1) * kCellPitch + cy);
        if (v == 0) continue;
        ++art;
        shown +=
            headless::LastFrame()[static_cast<size_t>(top + cy) * kScreenWidth + left + cx] == v;
      }
    }
    // Only the shells lying on it (its own just fired, the one that hit it) may hide a little.
    EXPECT_GT(shown, art - 2 * 16) << "slot " << s;
  }
  EXPECT_TRUE(dxfrmwin.Visible());
  EXPECT_EQ(dxfrmwin.lblwin.Caption(), "It was a draw");
  // The 300 x 91 result box is centred on the screen like the battle window.
  EXPECT_EQ(dxfrmwin.Left(), (tk::platform::ScreenWidth() - 300) / 2);
  EXPECT_EQ(dxfrmwin.Top(), (tk::platform::ScreenHeight() - 91) / 2);
  EXPECT_FALSE(dxfrmmenu.Visible());
  EXPECT_FALSE(dxfrmmain.Loaded());
  EXPECT_FALSE(headless::FullScreen());
  EXPECT_EQ(game.gamestarted, 1) << "nothing is reset at the end";
  // Both tanks were brought to armour 0 by the shells that met them.
  EXPECT_EQ(game.armour[1], 0);
  EXPECT_EQ(game.armour[2], 0);
}

TEST_F(Lifecycle, ContinueClearsRequestsAndShellsAndShowsTheMenu) {
  WriteSettingsFile(0, 300, 1);
  RestartProgram();
  PeopleAnd({7});
  RunBattle([](uint64_t frame) {
    // Only slot 2 fires, so slot 2 is the winner.
    Duel(frame, false, true);
    if (game.gamestarted == 1) {
      // Requests set in play, for Continue to clear below.
      game.keyleft[1] = game.keyforward[7] = 1;
      game.heading[7] = 0;  // out of the way: only the duel decides
    }
  });
  ASSERT_EQ(dxfrmwin.lblwin.Caption(), "Player 2 Wins");
  // Dirtied after the battle, so only Continue can clear them.
  game.shellheading[77] = 5;
  game.knockback[2] = 4;
  headless::Click(dxfrmwin, "Command1");
  tk::DoEvents();
  for (int s = 1; s <= kSlots; ++s) {
    SCOPED_TRACE("slot " + std::to_string(s));
    EXPECT_EQ(game.keyleft[s] + game.keyright[s] + game.keyforward[s] + game.keyreverse[s] +
                  game.keyfire[s],
              0);
    EXPECT_EQ(game.speed[s], 0);
    EXPECT_EQ(game.knockback[s], 0);
  }
  EXPECT_EQ(game.shellheading[77], 0);
  EXPECT_TRUE(dxfrmmenu.Visible());
  EXPECT_FALSE(dxfrmwin.Loaded());
  EXPECT_EQ(game.playertype[7], 1) << "the set-up stays";
}

struct SurvivorCase {
  std::string name;
  // Which slot keeps a heading, and the result text expected for it.
  int survivor;  // 0: none
  std::string message;
};

// One battle per case, each decided on the first frame of play.
class ResultTest : public Lifecycle, public ::testing::WithParamInterface<SurvivorCase> {};

TEST_P(ResultTest, NamesTheSlotLeftStanding) {
  const SurvivorCase& c = GetParam();
  // All eight slots take part, slot 1 with type 2, so any of them can be the one left.
  game.playertype = {0, 2, 1, 1, 1, 1, 1, 1, 1};
  ClickStartGame();
  // Set before the first frame: every slot but the survivor is at heading 0, and heading 7 is any
  // living heading.
  for (int s = 1; s <= kSlots; ++s) game.heading[s] = s == c.survivor ? 7 : 0;
  // The first frame decides it, and the window acts on the decision.
  ASSERT_TRUE(headless::RunUntil([] { return !dxfrmmain.Loaded(); }, 1000));
  // A draw is also Decided, with survivor 0.
  EXPECT_EQ(game.outcome, Outcome::Decided);
  EXPECT_EQ(game.survivor, c.survivor);
  EXPECT_EQ(dxfrmwin.lblwin.Caption(), c.message);
  EXPECT_TRUE(dxfrmwin.Visible());
  EXPECT_FALSE(dxfrmmain.Loaded());
  EXPECT_EQ(ddready, 0);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, ResultTest,
                         ::testing::Values(SurvivorCase{"Draw", 0, "It was a draw"},
                                           SurvivorCase{"Slot1", 1, "Player 1 Wins"},
                                           SurvivorCase{"Slot2", 2, "Player 2 Wins"},
                                           SurvivorCase{"Slot3", 3, "Player 3 Wins"},
                                           SurvivorCase{"Slot4", 4, "Player 4 Wins"},
                                           SurvivorCase{"Slot5", 5, "Player 5 Wins"},
                                           SurvivorCase{"Slot6", 6, "Player 6 Wins"},
                                           SurvivorCase{"Slot7", 7, "Player 7 Wins"},
                                           SurvivorCase{"Slot8", 8, "Player 8 Wins"}),
                         testing_support::CaseName());

// Enter, Space and Escape are Continue, counting only a press made while the box shows: slot 1's
// fire key, Enter, is held from play through the end of the battle, and the keyboard repeats it.
struct BoxKeyCase {
  const char* name;
  // Key code pressed once the result box shows.
  int16_t key;
  // Whether that press is expected to close the box and show the menu.
  bool continues;
};

class ResultBoxKeyTest : public Lifecycle, public ::testing::WithParamInterface<BoxKeyCase> {};

TEST_P(ResultBoxKeyTest, OnlyAFreshPressContinues) {
  const BoxKeyCase& c = GetParam();
  WriteSettingsFile(0, 300, 1);
  RestartProgram();
  PeopleAnd();
  bool held = false;
  RunBattle([&](uint64_t) {
    // Runs once, on the first frame of play, and from then on Enter stays held.
    if (game.gamestarted != 1 || held) return;
    game.heading[1] = 10;  // facing slot 2, which stays still
    // Enter is slot 1's fire key, so slot 1 keeps firing at the still slot 2 until it wins.
    headless::KeyDown(tk::vbKeyReturn);
    held = true;
  });
  ASSERT_TRUE(dxfrmwin.Visible());
  ASSERT_EQ(dxfrmwin.lblwin.Caption(), "Player 1 Wins");
  // The held Enter is repeated and released while the box shows; none of this is a fresh press.
  for (int i = 0; i < 3; ++i) headless::KeyRepeat(tk::vbKeyReturn);
  headless::KeyUp(tk::vbKeyReturn);
  EXPECT_TRUE(headless::RunFor(100));
  ASSERT_TRUE(dxfrmwin.Visible()) << "Enter held from the battle skipped the result";

  // The fresh press that a continuing key must act on.
  headless::KeyDown(c.key);
  EXPECT_TRUE(headless::RunFor(100));
  // A continuing key unloads the box and shows the menu; any other key leaves the box up.
  EXPECT_EQ(dxfrmwin.Loaded(), !c.continues);
  EXPECT_EQ(dxfrmmenu.Visible(), c.continues);
  // Held on, the key that continued is repeated to the menu, where it starts nothing. (The keys
  // only, and no timer: a battle started would run at its first tick.)
  headless::KeyRepeat(c.key);
  // Events only and no timer: a battle started by the repeat would show as a loaded battle window.
  tk::DoEvents();
  EXPECT_FALSE(dxfrmmain.Loaded());
}

INSTANTIATE_TEST_SUITE_P(Keys, ResultBoxKeyTest,
                         ::testing::Values(BoxKeyCase{"Enter", tk::vbKeyReturn, true},
                                           BoxKeyCase{"Space", tk::vbKeySpace, true},
                                           BoxKeyCase{"Escape", tk::vbKeyEscape, true},
                                           BoxKeyCase{"W", tk::vbKeyW, false},
                                           BoxKeyCase{"Up", tk::vbKeyUp, false}),
                         testing_support::CaseName());

TEST_F(Lifecycle, TwoLivingTanksGoOn) {
  ClickStartGame();
  // Slots 4 and 8 alive, every other slot at heading 0.
  for (int s = 1; s <= kSlots; ++s) game.heading[s] = (s == 4 || s == 8) ? 3 : 0;
  // Starts true so that a false result must come from CheckForWinner.
  bool ended = true;
  ASSERT_TRUE(headless::Call([&] { ended = CheckForWinner(game); }));
  EXPECT_FALSE(ended);
  EXPECT_TRUE(dxfrmmain.Visible());
  EXPECT_FALSE(dxfrmwin.Loaded());
}

TEST_F(Lifecycle, AnErrorInAFrameEndsTheProgramWithAMessage) {
  PeopleAnd();
  RunBattle([](uint64_t frame) {
    // The flip that follows frame 5's hook is made to fail.
    if (frame == 5) headless::FailNextPresent();
  });
  EXPECT_EQ(frames_run, 5U) << "the sixth flip failed";
  EXPECT_TRUE(headless::Ended());
  EXPECT_EQ(headless::ExitCode(), 1);
  ASSERT_EQ(headless::Messages().size(), 1U);
  EXPECT_EQ(headless::Messages()[0].text, "An Error occured, Sorry");
  EXPECT_EQ(headless::Messages()[0].title, "Error Alert");
  EXPECT_FALSE(headless::FullScreen());
  EXPECT_FALSE(dxfrmmain.Visible());
  EXPECT_FALSE(dxfrmwin.Visible());
  EXPECT_FALSE(dxfrmmenu.Visible());
}

TEST_F(Lifecycle, AnArithmeticFaultInAFrameEndsTheProgramTheSameWay) {
  PeopleAnd();
  RunBattle([](uint64_t frame) {
    if (frame == 200) {
      // Slot 2 is moved to (250, 100) with the lowest int16 armour, from which any further
      // decrease leaves the int16 range, while slot 1 is turned to heading 10 and fires.
      game.armour[2] = std::numeric_limits<int16_t>::min();
      game.heading[1] = 10;
      game.keyfire[1] = 1;
      game.tankx[2] = 250;
      game.tanky[2] = 100;
    }
  });
  EXPECT_TRUE(headless::Ended());
  EXPECT_EQ(headless::ExitCode(), 1);
  ASSERT_EQ(headless::Messages().size(), 1U);
  EXPECT_EQ(headless::Messages()[0].title, "Error Alert");
}

TEST_F(Lifecycle, TheFrameLoopIsNeverEnteredTwice) {
  PeopleAnd();
  uint64_t presented_during_call = 0;
  RunBattle([&](uint64_t frame) {
    if (frame == 3) {
      const uint64_t before = headless::FrameCount();
      // Called by hand from inside a frame hook, while the frame loop is running.
      dxfrmmain.timerrefresh_Timer();
      presented_during_call = headless::FrameCount() - before;
    }
    if (frame == 6) dxfrmmain.quitflag = 1;
  });
  // The nested call presented nothing, and the battle still ends at frame 6 as set.
  EXPECT_EQ(presented_during_call, 0U);
  EXPECT_EQ(frames_run, 6U);
  EXPECT_TRUE(dxfrmmenu.Visible());
}

TEST_F(Lifecycle, TimerHandlersStandStillWhileTheResultBoxShows) {
  ClickStartGame();
  // The result box is shown over a battle that has run no frame.
  dxfrmwin.Show();
  idlecount = 1010;
  dxfrmmain.framecount = 17;
  // With the box up, the frame-rate tick leaves idlecount and framecount as they were.
  dxfrmmain.timerfps_Timer();
  EXPECT_EQ(idlecount, 1010);
  EXPECT_EQ(dxfrmmain.framecount, 17);
  const uint64_t before = headless::FrameCount();
  dxfrmmain.timerrefresh_Timer();
  EXPECT_EQ(headless::FrameCount(), before);
  dxfrmwin.Unload();
  // With the box unloaded, the same tick sets idlecount to 10 and framecount to 0.
  dxfrmmain.timerfps_Timer();
  EXPECT_EQ(idlecount, 10);
  EXPECT_EQ(dxfrmmain.framecount, 0);
}

struct StartFailure {
  std::string name;
  std::string missing_pic;  // removed from pics/
  std::string resized_pic;  // replaced by a 10 x 10 bitmap
  // Makes the headless display refuse full screen.
  bool refuse_full_screen;
  // Makes the headless display refuse the display mode.
  bool refuse_mode;
  std::string reason;  // part of the message
};

class AbandonedStartTest : public Lifecycle, public ::testing::WithParamInterface<StartFailure> {};

TEST_P(AbandonedStartTest, BringsTheMenuBackWithTheReason) {
  const StartFailure& c = GetParam();
  // The test folder gets its own pics copy with that picture left out.
  if (!c.missing_pic.empty()) folder.CopyPicsWithout(c.missing_pic);
  if (!c.resized_pic.empty()) {
    folder.CopyPicsWithout(c.resized_pic);
    // The picture is written back at 10 x 10, so its size check fails.
    testing_support::WriteBmpFile(folder.path() + "pics/" + c.resized_pic, 10, 10);
  }
  headless::RefuseFullScreen(c.refuse_full_screen);
  headless::RefuseDisplayMode(c.refuse_mode);
  PeopleAnd({4});
  game.armoursetting = 20;
  RunBattle();
  // Start Game is abandoned before any frame runs.
  EXPECT_EQ(frames_run, 0U);
  EXPECT_FALSE(headless::Ended());
  EXPECT_TRUE(dxfrmmenu.Visible());
  EXPECT_FALSE(dxfrmmain.Loaded());
  EXPECT_FALSE(headless::FullScreen());
  EXPECT_EQ(ddready, 0);
  ASSERT_EQ(headless::Messages().size(), 1U);
  const std::string& text = headless::Messages()[0].text;
  // rfind at position 0 tests that the text begins with the prefix.
  EXPECT_EQ(text.rfind("Cannot start the battle: ", 0), 0U) << text;
  EXPECT_NE(text.find(c.reason), std::string::npos) << text;
  EXPECT_EQ(game.playertype[4], 1) << "the set-up is kept";

  // Put right, the next Start Game runs a battle.
  std::filesystem::remove_all(folder.path() + "pics");
  // The shared pictures are linked back in and the refusals lifted, so the same start must now
  // succeed.
  std::filesystem::create_directory_symlink(testing_support::PicsDir(), folder.path() + "pics");
  headless::RefuseFullScreen(false);
  headless::RefuseDisplayMode(false);
  RunBattle([](uint64_t frame) {
    if (frame == 2) dxfrmmain.quitflag = 1;
  });
  EXPECT_EQ(frames_run, 2U);
  EXPECT_TRUE(dxfrmmenu.Visible());
}

INSTANTIATE_TEST_SUITE_P(
    Causes, AbandonedStartTest,
    ::testing::Values(StartFailure{"MissingSpriteSheet", "tanks.bmp", "", false, false,
                                   "pics/tanks.bmp"},
                      StartFailure{"MissingField", "back.bmp", "", false, false, "pics/back.bmp"},
                      StartFailure{"ShellOfTheWrongSize", "", "shellm.bmp", false, false,
                                   "pics/shellm.bmp is 10 x 10 pixels, not 4 x 4"},
                      StartFailure{"FullScreenRefused", "", "", true, false, "full screen refused"},
                      StartFailure{"DisplayModeRefused", "", "", false, true, "800 x 600 x 16"}),
    testing_support::CaseName());

TEST_F(Lifecycle, TheNextBattleStartsAfreshWithWhatCarriesOver) {
  PeopleAnd({6});
  // First battle: slot 1 drives off; Escape comes while slot 2's driver holds D (turn right).
  RunBattle([](uint64_t frame) {
    // Slot 1 drives forward for the whole first battle once play begins.
    if (game.gamestarted == 1) game.keyforward[1] = 1;
    if (frame == 200) {
      // D and Escape go down in the same frame; Escape ends the battle while D stays held.
      headless::KeyDown(kKeyD);
      headless::KeyDown(kEscape);
    }
  });
  ASSERT_TRUE(dxfrmmenu.Visible());
  // Slot 1's last saved position from the first battle, compared after the next Start Game.
  const float lastx1 = game.lastx[1];
  const float lasty1 = game.lasty[1];
  // Slot 1 really moved from its start, so keeping lasty is visible.
  EXPECT_NE(lasty1, kStartY[1]);
  ClickStartGame();
  EXPECT_EQ(idlecount, 10);
  EXPECT_EQ(game.lastx[1], lastx1) << "kept until the first frame saves anew";
  EXPECT_EQ(game.lasty[1], lasty1);
  EXPECT_EQ(game.keyright[2], 1) << "turn requests carry over";
  // Forward is cleared by the reset, while the turn request above is not.
  EXPECT_EQ(game.keyforward[1], 0);
  EXPECT_EQ(game.tanky[1], kStartY[1]);
  // Slots 2 and 6 start again at heading 1.
  EXPECT_EQ(game.heading[2], 1);
  EXPECT_EQ(game.heading[6], 1);
  EXPECT_EQ(dxfrmmain.timerstart.Enabled(), true) << "a fresh start delay";
  EXPECT_EQ(game.gamestarted, 0);
  // The held turn key turns slot 2 all through the start delay, unseen.
  const tk::Surface back = Bitmap("back.bmp");
  bool field_only = true;
  int16_t heading_at_play = 0;
  // Checks every start delay frame for the field alone, then records slot 2's heading on the first
  // frame of play and quits.
  headless::SetFrameHook([&](uint64_t) {
    if (game.gamestarted == 0) {
      field_only &= ScreenIs(back);
    } else if (heading_at_play == 0) {
      heading_at_play = game.heading[2];
      dxfrmmain.quitflag = 1;
    }
  });
  headless::RunUntil([] { return !dxfrmmain.Loaded(); }, 1000);
  EXPECT_TRUE(field_only);
  // Slot 2 has a heading, so it takes part in play.
  EXPECT_NE(heading_at_play, 0);
  EXPECT_NE(heading_at_play, 1) << "play begins at another heading than the start heading";
}

}  // namespace
}  // namespace veltrach
