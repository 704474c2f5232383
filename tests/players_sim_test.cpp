// Whole battles driven by the players: computer tanks fighting it out alone, two people at the
// keyboard, and Escape before play begins. Each runs the real frame loop on the headless backend.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "battle/dxfrmmain.h"
#include "battle/dxfrmwin.h"
#include "battle/game.h"
#include "frontend/dxfrmmenu.h"
#include "sim/random.h"
#include "support/battle.h"
#include "support/case_name.h"
#include "support/invariants.h"
#include "toolkit/headless/headless.h"
#include "toolkit/keys.h"

namespace veltrach {
namespace {

using testing_support::PrintTo;  // cases print as their names

using testing_support::BattleTest;

using testing_support::ExpectedResult;

// Computer tanks only.

// The options as the options window leaves them: the menu has read the settings file already.
void Options(int16_t reloadtime, int16_t armoursetting) {
  game.reloadtime = reloadtime;
  game.armoursetting = armoursetting;
}

class ComputerBattle : public BattleTest {
 protected:
  struct Outcome {
    std::string message;
    uint64_t frames = 0;
    uint64_t digest = 0;
  };

  // Eight computer tanks from a given seed, with a look at the players' rules on every frame.
  Outcome Fight(uint64_t seed) {
    game.playertype = {0, 1, 1, 1, 1, 1, 1, 1, 1};
    SeedRnd(game.rng, seed);
    uint64_t frames_of_play = 0;
    RunBattle([&](uint64_t) {
      if (game.gamestarted == 1) ++frames_of_play;
      for (int slot = 1; slot <= kSlots; ++slot) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        EXPECT_EQ(game.keyreverse[slot], 0) << "the computer never reverses";
        if (game.heading[slot] == 0) continue;
        const int target = game.target[slot];
        ASSERT_GE(target, 1);
        ASSERT_LE(target, 8);
        EXPECT_NE(target, slot);
        // Steering runs after the frame is shown, so the first frame of play has no requests yet.
        if (frames_of_play >= 2) {
          EXPECT_EQ(game.keyforward[slot], 1) << "the computer always drives on";
        }
      }
    });
    Outcome outcome;
    outcome.frames = frames_run;
    outcome.digest = testing_support::StateDigest();
    outcome.message = dxfrmwin.lblwin.Caption();
    return outcome;
  }

  // A fresh program with the virtual clock at 0, so that only the seed decides the battle.
  Outcome FightFromProgramStart(uint64_t seed) {
    RestartProgram();
    Options(300, 2);
    return Fight(seed);
  }
};

TEST_F(ComputerBattle, EightComputerTanksFightToADecision) {
  Options(300, 3);

  const Outcome outcome = Fight(1);

  ASSERT_TRUE(dxfrmwin.Visible()) << "the battle ends with the result box";
  EXPECT_FALSE(dxfrmmain.Loaded());
  EXPECT_EQ(outcome.message, ExpectedResult());
  EXPECT_GT(outcome.frames, 180U) << "nobody is hit before play begins";
  for (int slot = 1; slot <= kSlots; ++slot) {
    EXPECT_EQ(game.armour[slot] <= 0, game.heading[slot] == 0) << "slot " << slot;
  }
}

TEST_F(ComputerBattle, TheSameSeedReplaysTheSameBattle) {
  const Outcome first = FightFromProgramStart(42);
  const Outcome second = FightFromProgramStart(42);
  EXPECT_EQ(second.message, first.message);
  EXPECT_EQ(second.frames, first.frames);
  EXPECT_EQ(second.digest, first.digest);
}

TEST_F(ComputerBattle, DifferentSeedsFightDifferentBattles) {
  std::set<uint64_t> digests;
  for (uint64_t seed : {7, 8, 9}) {
    const Outcome outcome = FightFromProgramStart(seed);
    EXPECT_TRUE(dxfrmwin.Visible()) << "seed " << seed;
    digests.insert(outcome.digest);
  }
  EXPECT_GT(digests.size(), 1U);
}

TEST_F(ComputerBattle, ContinueAfterAComputerBattleLeadsBackToTheMenu) {
  Options(300, 1);
  Fight(3);
  ASSERT_TRUE(dxfrmwin.Visible());
  headless::Click(dxfrmwin, "Command1");
  headless::RunUntil([] { return dxfrmmenu.Visible(); }, 1000);
  EXPECT_TRUE(dxfrmmenu.Visible());
  EXPECT_FALSE(dxfrmwin.Loaded());
  for (int slot = 1; slot <= kSlots; ++slot) {
    EXPECT_EQ(game.keyleft[slot] + game.keyright[slot] + game.keyforward[slot] + game.keyfire[slot],
              0)
        << "slot " << slot;
  }
}

// Two people at one keyboard.

// What the two people do, step by step, watching the battle after every frame. Keys are
// scripted events, delivered in the next idle stage as a real key would be.
class Duel : public BattleTest {
 protected:
  enum class Step { WaitForPlay, Drive, Brake, Turn, Fire };

  struct Script {
    std::vector<int16_t> fire_keys;
    Step step = Step::WaitForPlay;
    uint64_t step_began = 0;
    float start_y1 = 0, start_y2 = 0;
    float driven_y1 = 0, driven_y2 = 0;
    bool turned = false;
  };

  static constexpr uint64_t kDriveFrames = 20;

  // Both drive forward for a while, brake to a standstill, turn to face each other (slot 1
  // right to heading 10, slot 2 left to heading 28) and then the given keys fire.
  static void Play(Script& s, uint64_t frame) {
    switch (s.step) {
      case Step::WaitForPlay:
        if (game.gamestarted != 1) return;
        s.start_y1 = game.tanky[1];
        s.start_y2 = game.tanky[2];
        headless::KeyDown(tk::vbKeyUp);
        headless::KeyDown(tk::vbKeyW);
        s.step = Step::Drive;
        s.step_began = frame;
        return;
      case Step::Drive:
        if (frame - s.step_began < kDriveFrames) return;
        EXPECT_EQ(game.keyforward[1], 1);
        EXPECT_EQ(game.keyforward[2], 1);
        headless::KeyUp(tk::vbKeyUp);
        headless::KeyUp(tk::vbKeyW);
        headless::KeyDown(tk::vbKeyDown);
        headless::KeyDown(tk::vbKeyS);
        s.step = Step::Brake;
        s.step_began = frame;
        return;
      case Step::Brake:
        if (game.speed[1] != 0 || game.speed[2] != 0) return;
        headless::KeyUp(tk::vbKeyDown);
        headless::KeyUp(tk::vbKeyS);
        s.driven_y1 = game.tanky[1];
        s.driven_y2 = game.tanky[2];
        headless::KeyDown(tk::vbKeyRight);
        headless::KeyDown(tk::vbKeyA);
        s.step = Step::Turn;
        return;
      case Step::Turn:
        EXPECT_EQ(game.keyforward[1] + game.keyreverse[1], 0) << "released keys clear";
        EXPECT_EQ(game.keyforward[2] + game.keyreverse[2], 0);
        if (game.heading[1] == 10) headless::KeyUp(tk::vbKeyRight);
        if (game.heading[2] == 28) headless::KeyUp(tk::vbKeyA);
        if (game.heading[1] != 10 || game.heading[2] != 28) return;
        s.turned = true;
        for (int16_t key : s.fire_keys) headless::KeyDown(key);
        s.step = Step::Fire;
        return;
      case Step::Fire:
        // Turning stopped with the keys' release; a tank hit by the shell is gone.
        EXPECT_TRUE(game.heading[1] == 10 || game.heading[1] == 0) << game.heading[1];
        EXPECT_TRUE(game.heading[2] == 28 || game.heading[2] == 0) << game.heading[2];
        return;
    }
  }
};

struct DuelCase {
  const char* name;
  std::vector<int16_t> fire_keys;
  const char* result;
};

class DuelTest : public Duel, public ::testing::WithParamInterface<DuelCase> {};

TEST_P(DuelTest, TwoPeopleDriveTurnAndFire) {
  Options(300, 1);
  PeopleAnd();
  Script script;
  script.fire_keys = GetParam().fire_keys;

  RunBattle([&](uint64_t frame) { Play(script, frame); }, 3000);

  ASSERT_TRUE(script.turned);
  // Forward then reverse for the same number of frames: both drove up the screen the same way.
  EXPECT_LT(script.driven_y1, script.start_y1 - 10);
  EXPECT_EQ(script.start_y1 - script.driven_y1, script.start_y2 - script.driven_y2);
  ASSERT_TRUE(dxfrmwin.Visible());
  EXPECT_EQ(dxfrmwin.lblwin.Caption(), GetParam().result);
  EXPECT_EQ(dxfrmwin.lblwin.Caption(), ExpectedResult());
}

INSTANTIATE_TEST_SUITE_P(
    Duels, DuelTest,
    ::testing::Values(DuelCase{"EnterFires", {tk::vbKeyReturn}, "Player 1 Wins"},
                      DuelCase{"SpaceFires", {tk::vbKeySpace}, "Player 2 Wins"},
                      DuelCase{"BothFire", {tk::vbKeyReturn, tk::vbKeySpace}, "It was a draw"}),
    testing_support::CaseName());

// Keys before play begins, and Escape.

class StartDelay : public BattleTest {};

TEST_F(StartDelay, PressesCountForNothingAndEscapeLeaves) {
  PeopleAnd();
  // Pressed 0.5 s into the battle, long before play begins at 3 s; Escape at 1 s.
  const uint64_t now = headless::NowMs();
  headless::KeyDown(tk::vbKeyUp, now + 500);
  headless::KeyDown(tk::vbKeyW, now + 500);
  headless::KeyDown(tk::vbKeyReturn, now + 500);
  headless::KeyDown(tk::vbKeyEscape, now + 1000);
  std::vector<PerSlot<uint8_t>> forward_seen;
  RunBattle([&](uint64_t) { forward_seen.push_back(game.keyforward); });

  EXPECT_TRUE(dxfrmmenu.Visible());
  EXPECT_FALSE(dxfrmmain.Loaded());
  EXPECT_FALSE(dxfrmwin.Loaded()) << "no result box";
  EXPECT_EQ(game.gamestarted, 0);
  EXPECT_LT(frames_run, 180U);
  for (const auto& forward : forward_seen) EXPECT_EQ(forward, PerSlot<uint8_t>{});
  EXPECT_EQ(game.tanky[1], kStartY[1]);
  EXPECT_EQ(game.tanky[2], kStartY[2]);
  EXPECT_EQ(game.keyfire[1], 0);
}

TEST_F(StartDelay, OnlyLeftoverTurnRequestsTurnTanks) {
  PeopleAnd({3, 4});
  game.keyright[4] = 1;  // left over from a battle abandoned with Escape
  headless::KeyDown(tk::vbKeyEscape, headless::NowMs() + 2000);
  RunBattle();
  EXPECT_EQ(game.heading[3], 19) << "no steering before play begins";
  EXPECT_NE(game.heading[4], 19) << "the turning tick runs from the first frame";
}

}  // namespace
}  // namespace veltrach
