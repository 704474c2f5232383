// Whole battles run through the real frame loop: every frame keeps the battle's invariants, the
// battles end as they should, and a scripted battle replays to the same state every time.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <numbers>
#include <string>
#include <vector>

#include "battle/dxfrmmain.h"
#include "battle/dxfrmwin.h"
#include "battle/frame.h"
#include "battle/game.h"
#include "frontend/dxfrmmenu.h"
#include "support/battle.h"
#include "support/case_name.h"
#include "support/invariants.h"
#include "toolkit/headless/headless.h"

namespace veltrach {
namespace {

using testing_support::PrintTo;  // cases print as their names

// Drives the people's slots as two players might: every so often each picks a new plan (a
// target to aim at, or a wild heading; forward, reverse or coast; fire or hold), using its own
// small generator so that a run is the same every time.
class Players {
 public:
  explicit Players(uint64_t seed, int aim_percent) : state_(seed), aim_percent_(aim_percent) {}

  void Drive(uint64_t frame) {
    if (game.gamestarted != 1) return;
    for (int s = 1; s <= 2; ++s) {
      if (game.heading[s] <= 0 || (frame + static_cast<uint64_t>(s) * 7) % 12 != 0) continue;
      const int r = Next(100);
      if (r < aim_percent_) {
        game.heading[s] = AimAt(s, Nearest(s));
      } else {
        game.heading[s] = static_cast<int16_t>((game.heading[s] + 35 + Next(3)) % 36 + 1);
      }
      const int drive = Next(3);
      game.keyforward[s] = drive == 0 ? 1 : 0;
      game.keyreverse[s] = drive == 1 ? 1 : 0;
      game.keyfire[s] = Next(4) != 0 ? 1 : 0;
    }
  }

 private:
  int Next(int bound) {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<int>((state_ >> 33) % static_cast<uint64_t>(bound));
  }
  static int Nearest(int from) {
    int best = 0;
    float best_d = 1e9F;
    for (int s = 1; s <= kSlots; ++s) {
      if (s == from || game.heading[s] <= 0) continue;
      const float d =
          std::fabs(game.tankx[s] - game.tankx[from]) + std::fabs(game.tanky[s] - game.tanky[from]);
      if (d < best_d) {
        best_d = d;
        best = s;
      }
    }
    return best;
  }
  // The heading that points from one tank most nearly at another.
  static int16_t AimAt(int from, int to) {
    if (to == 0) return game.heading[from];
    const double dx = game.tankx[to] - game.tankx[from];
    const double dy = game.tanky[to] - game.tanky[from];
    double degrees = std::atan2(dx, -dy) * 180.0 / std::numbers::pi;
    if (degrees < 0) degrees += 360.0;
    return static_cast<int16_t>(static_cast<int>(std::lround(degrees / 10.0)) % 36 + 1);
  }

  uint64_t state_;
  int aim_percent_;
};

// Reports the first breach of the shared invariants in a battle, with its frame.
class Invariants {
 public:
  void Check(uint64_t frame) {
    // The headings Start Game set are in place by the first presented frame.
    if (frame == 1) invariants_.StartBattle();
    if (broken_) return;
    const std::vector<std::string> breaches = invariants_.Check();
    if (breaches.empty()) return;
    broken_ = true;
    ADD_FAILURE() << breaches.front() << ", at frame " << frame;
  }
  uint64_t shells_seen() const { return invariants_.shells_seen; }

 private:
  testing_support::BattleInvariants invariants_;
  bool broken_ = false;
};

struct SimCase {
  std::string name;
  int reloadtime, armoursetting;
  std::vector<int> computers;
  uint64_t seed;
  int aim_percent;
  uint64_t escape_at;  // Escape if still undecided at this frame; 0: play until decided
};

class BattleSim : public testing_support::BattleTest {
 protected:
  struct Outcome {
    std::string result;  // the result box, or "menu" after Escape
    uint64_t frames = 0;
    uint64_t state = 0;
    uint64_t screen = 0;
    uint64_t state_at_300 = 0;
  };

  Outcome Play(const SimCase& c, Invariants* invariants = nullptr) {
    WriteSettingsFile(0, c.reloadtime, c.armoursetting);
    RestartProgram();
    game.playertype = {0, 2, 2, 0, 0, 0, 0, 0, 0};
    for (int s : c.computers) game.playertype[static_cast<size_t>(s)] = 1;
    Players players(c.seed, c.aim_percent);
    Outcome out;
    RunBattle([&](uint64_t frame) {
      players.Drive(frame);
      if (invariants != nullptr) invariants->Check(frame);
      if (frame == 300) out.state_at_300 = testing_support::StateDigest();
      if (frame == c.escape_at) dxfrmmain.quitflag = 1;
    });
    out.screen = testing_support::FrameDigest();  // the last picture presented
    out.result = dxfrmwin.Visible() ? dxfrmwin.lblwin.Caption() : "menu";
    out.frames = frames_run;
    out.state = testing_support::StateDigest();
    return out;
  }
};

class InvariantTest : public BattleSim, public ::testing::WithParamInterface<SimCase> {};

TEST_P(InvariantTest, EveryFrameKeepsTheInvariants) {
  const SimCase& c = GetParam();
  Invariants invariants;
  const Outcome out = Play(c, &invariants);
  EXPECT_FALSE(headless::Ended());
  EXPECT_GT(invariants.shells_seen(), 0U) << "shells flew";
  if (out.result == "menu") {
    EXPECT_EQ(out.frames, c.escape_at) << "only Escape leads straight to the menu";
    EXPECT_TRUE(dxfrmmenu.Visible());
    return;
  }
  // Decided: exactly one tank or none is left, and the message says which.
  EXPECT_EQ(out.result, testing_support::ExpectedResult());
  EXPECT_FALSE(headless::FullScreen());
  // Continue leads back to the menu, and the same set-up starts again as the first did.
  headless::Click(dxfrmwin, "Command1");
  tk::DoEvents();
  ASSERT_TRUE(dxfrmmenu.Visible());
  EXPECT_TRUE(headless::Call([] { dxfrmmenu.cmdstart_Click(); }));
  for (int s = 1; s <= kSlots; ++s) {
    EXPECT_EQ(game.armour[s], c.armoursetting);
    EXPECT_EQ(game.tankx[s], kStartX[s]);
    EXPECT_EQ(game.loaded[s], 1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Battles, InvariantTest,
    ::testing::Values(SimCase{"DuelOfPeople", 100, 5, {}, 1, 80, 0},
                      SimCase{"DuelWithFullArmour", 300, 20, {}, 5, 90, 0},
                      SimCase{"PeopleAmongSixComputers", 200, 3, {3, 4, 5, 6, 7, 8}, 2, 70, 1500},
                      SimCase{"WildDrivingToTheEdges", 300, 20, {5, 8}, 3, 10, 1500},
                      SimCase{"QuickReloadThinArmour", 1, 1, {}, 4, 90, 0}),
    testing_support::CaseName());

// The invariants themselves: a sound state passes, and each breach is named in its own sentence.
TEST(BattleInvariantsTest, NameEachBreach) {
  testing_support::ResetProgram();
  idlecount = 10;
  game.armoursetting = 3;
  for (int s = 1; s <= kSlots; ++s) {
    game.tankx[s] = 100;
    game.tanky[s] = 100;
  }
  game.heading[1] = 5;
  game.armour[1] = 2;
  testing_support::BattleInvariants invariants;
  invariants.StartBattle();
  EXPECT_EQ(invariants.Check(), std::vector<std::string>{});

  game.heading[1] = 40;
  game.heading[2] = 3;
  game.shellheading[0] = 3;
  game.shellx[0] = 900;
  game.shellspeed[0] = 200;
  const std::vector<std::string> expected = {"slot 1: heading 40",
                                             "slot 2: a destroyed tank came back",
                                             "slot 2: an empty slot has a tank",
                                             "slot 2: living with armour 0",
                                             "shell 0: off the field",
                                             "shell 0: owner 0"};
  EXPECT_EQ(invariants.Check(), expected);
  testing_support::ResetProgram();
}

// Scripted battles replayed from program start: the same input gives the same battle, computer
// tanks and their random targets included, to the last pixel.
class ReplayTest : public BattleSim, public ::testing::WithParamInterface<SimCase> {};

TEST_P(ReplayTest, ReplaysToTheSameState) {
  const SimCase& c = GetParam();
  const Outcome first = Play(c);
  const Outcome second = Play(c);
  EXPECT_GT(first.frames, 300U) << "a battle worth replaying";
  EXPECT_EQ(first.result, second.result);
  EXPECT_EQ(first.frames, second.frames);
  EXPECT_EQ(first.state_at_300, second.state_at_300);
  EXPECT_EQ(first.state, second.state);
  EXPECT_EQ(first.screen, second.screen);
}

INSTANTIATE_TEST_SUITE_P(
    Battles, ReplayTest,
    ::testing::Values(SimCase{"DuelToTheEnd", 100, 16, {}, 11, 85, 0},
                      SimCase{"LongChaseLeftWithEscape", 300, 40, {}, 12, 40, 2000},
                      SimCase{"AllEightTanks", 200, 6, {3, 4, 5, 6, 7, 8}, 13, 60, 3000},
                      SimCase{"ComputersAgainstOneSide", 300, 10, {4, 7, 8}, 14, 30, 3000}),
    testing_support::CaseName());

}  // namespace
}  // namespace veltrach
