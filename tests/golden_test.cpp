// Golden battles: scripted battles from program start whose outcome, length, final state and
// last picture are committed here. A replay only shows that a build agrees with itself; this
// table shows that it agrees with the game as it was. A deliberate change of behaviour updates
// the table in the same commit and says why.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "battle/dxfrmwin.h"
#include "battle/game.h"
#include "build_paths.h"
#include "sim/digest.h"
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

// A line of the battle every 30 frames and the last, as tests/golden/NAME.trace holds it.
constexpr uint64_t kTraceEvery = 30;

TEST_P(GoldenTest, PlaysAsItAlwaysHas) {
  const GoldenCase& c = GetParam();
  std::string trace;
  watch_frames = [&](uint64_t frame) {
    if (frame % kTraceEvery == 0) trace += TraceLine(game) + "\n";
  };
  EXPECT_EQ(Play(testing_support::GoldenBattle(c.name)), c.result);
  trace += TraceLine(game) + "\n";
  EXPECT_EQ(frames_run, c.frames);
  EXPECT_EQ(testing_support::StateDigest(), c.state_digest);
  EXPECT_EQ(testing_support::FrameDigest(), c.frame_digest);

  // The trace shows what moved when a digest changes. VELTRACH_WRITE_GOLDEN_TRACES=1 writes it
  // afresh, for a change that alters battles on purpose.
  const std::string path = testing_support::SourceDir() + "/tests/golden/" + c.name + ".trace";
  if (std::getenv("VELTRACH_WRITE_GOLDEN_TRACES") != nullptr) {
    std::ofstream(path, std::ios::binary) << trace;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "no trace at " << path;
  std::istringstream now(trace);
  std::string expected, got;
  for (int line = 1; std::getline(in, expected); ++line) {
    if (!std::getline(now, got)) got = "(the battle ended)";
    ASSERT_EQ(got, expected) << "line " << line << " of " << path;
  }
  EXPECT_FALSE(std::getline(now, got)) << "the battle went on: " << got;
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
