// Golden battles: scripted battles from program start whose outcome, length, final state and
// last picture are committed here. A replay only shows that a build agrees with itself; this
// table shows that it agrees with the game as it was. A deliberate change of behaviour updates
// the table in the same commit and says why.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "battle/dxfrmwin.h"
#include "battle/game.h"
#include "sim/random.h"
#include "support/battle.h"
#include "support/case_name.h"
#include "support/scripted.h"
#include "toolkit/headless/headless.h"
#include "toolkit/keys.h"

namespace veltrach {
namespace {

// What a golden battle (tests/support/scripted.cpp) must come to: the result box's text ("menu"
// after Escape), the frames presented, and digests of the final state and of the last picture.
struct GoldenCase {
  std::string name;
  std::string result;
  uint64_t frames;
  uint64_t state_digest;
  uint64_t frame_digest;
};

void PrintTo(const GoldenCase& c, std::ostream* os) {
  *os << c.name;
}

class GoldenTest : public testing_support::ScriptedTest,
                   public ::testing::WithParamInterface<GoldenCase> {};

TEST_P(GoldenTest, PlaysAsItAlwaysHas) {
  const GoldenCase& c = GetParam();
  EXPECT_EQ(Play(testing_support::GoldenBattle(c.name)), c.result);
  EXPECT_EQ(frames_run, c.frames);
  EXPECT_EQ(testing_support::StateDigest(), c.state_digest);
  EXPECT_EQ(testing_support::FrameDigest(), c.frame_digest);
}

INSTANTIATE_TEST_SUITE_P(
    Battles, GoldenTest,
    ::testing::Values(GoldenCase{"PeopleDuelEnterWins", "Player 1 Wins", 323,
                                 12607471970671081383ULL, 6989335382538742628ULL},
                      GoldenCase{"PeopleDuelBothFireDraw", "It was a draw", 323,
                                 4921572224883577548ULL, 16104666055802687850ULL},
                      GoldenCase{"EightComputers", "Player 3 Wins", 424, 6464969990650715207ULL,
                                 897160039850179561ULL},
                      GoldenCase{"PeopleAmongSixComputersLeftWithEscape", "menu", 900,
                                 11484817409298359032ULL, 6877014204193840862ULL}),
    testing_support::CaseName());

}  // namespace
}  // namespace veltrach
